#include "cli/CliServices.h"
#include "cli/Commands.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CCliServices services;
    if (!services.IsValid()) {
        std::fputs("quillon-cli: cannot create a temporary folder\n", stderr);
        return kExitOutOfMemory;
    }
    SetCliServices(&services);
    SetAppServices(&services);

    int code = Dispatch(QCoreApplication::arguments().mid(1));
    if (services.OutOfMemory())
        code = kExitOutOfMemory;
    std::fflush(stdout);

    SetAppServices(nullptr);
    SetCliServices(nullptr);
    return code;
}
