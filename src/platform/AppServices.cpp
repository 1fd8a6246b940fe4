#include "platform/AppServices.h"

#include "platform/StringTable.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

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
IAppServices* g_services = nullptr;

} // namespace

IAppServices& AppServices() {
    return g_services ? *g_services : g_fallback;
}

void SetAppServices(IAppServices* services) {
    g_services = services;
}
