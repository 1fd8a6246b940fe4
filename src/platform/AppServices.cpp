/*
 * Chooses which IAppServices callers reach: services installed for the calling thread win, then
 * those installed for all threads, then a built-in fallback that prints the out-of-memory text to
 * stderr and asks the event loop to exit with code 1. Both setters swap a raw pointer and return
 * the old one, owning nothing.
 */
#include "platform/AppServices.h"

#include "platform/StringTable.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <utility>

namespace {

class CFallbackServices final : public IAppServices {
public:
    QString TempFolder() const override { return QDir::tempPath(); }
    void OutOfMemoryExit() override {
        std::fprintf(stderr, "%s\n", StringTable::kOutOfMemoryText);
        QCoreApplication::exit(1);
    }
};

CFallbackServices g_fallback;
IAppServices* g_appServices = nullptr;
thread_local IAppServices* t_threadServices = nullptr;

} // namespace

IAppServices& AppServices() {
    if (t_threadServices)
        return *t_threadServices;
    return g_appServices ? *g_appServices : g_fallback;
}

IAppServices* SetAppServices(IAppServices* services) {
    return std::exchange(g_appServices, services);
}

IAppServices* SetThreadAppServices(IAppServices* services) {
    return std::exchange(t_threadServices, services);
}
