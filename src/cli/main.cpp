/*
 * Runs quillon-cli: one CCliServices serves as both CLI and app services, the arguments after the
 * program name are dispatched, and a recorded out-of-memory failure overrides the command's exit
 * code.
 */
#include "cli/CliServices.h"
#include "cli/Commands.h"
#include "platform/ScopedInstall.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CCliServices services;
    const CScopedInstall<SetCliServices> installCli(&services);
    const CScopedInstall<SetAppServices> installApp(&services);

    int code = Dispatch(QCoreApplication::arguments().mid(1));
    if (services.OutOfMemory())
        code = kExitOutOfMemory;
    std::fflush(stdout);
    return code;
}
