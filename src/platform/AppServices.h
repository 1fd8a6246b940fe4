#pragma once

#include <QString>

// What every layer needs of the one application object: the temp folder and the orderly stop on
// a failed allocation or a failed read of an entry the program needs. The application (or a
// test, or the command-line tool) installs its implementation.
class IAppServices {
public:
    virtual ~IAppServices() = default;
    // Full path of the temp folder, without a trailing separator.
    virtual QString TempFolder() const = 0;
    // Shows "Out of memory", empties and removes the temp folder, asks the application to quit
    // with exit code 1, and returns; the caller then fails its operation.
    virtual void OutOfMemoryExit() = 0;
};

// The services in force (never null: a fallback reports to stderr and uses the system temp path):
// those installed for the calling thread, else those installed for all threads.
IAppServices& AppServices();
// Installs services (not owned) and returns the ones they replace; nullptr restores the fallback.
// Install through CScopedInstall<SetAppServices> so the previous services come back.
IAppServices* SetAppServices(IAppServices* services);
// Installs services (not owned) for the calling thread alone, ahead of those installed for all,
// and returns the ones they replace; nullptr removes them. A worker thread uses this so that the
// application's services, which act on the window, are never reached from it.
IAppServices* SetThreadAppServices(IAppServices* services);
