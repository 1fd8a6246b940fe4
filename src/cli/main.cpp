#include "cli/CliServices.h"
#include "cli/Commands.h"
#include "platform/ScopedInstall.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CCliServices services;
    if (!services.IsValid()) {
        std::fputs("quillon-cli: cannot create a temporary folder\n", stderr);
        return kExitOutOfMemory;
    }
    const CScopedInstall<SetCliServices> installCli(&services);
    const CScopedInstall<SetAppServices> installApp(&services);

    int code = Dispatch(QCoreApplication::arguments().mid(1));
    if (services.OutOfMemory())
        code = kExitOutOfMemory;
    std::fflush(stdout);
    return code;
}
