#include "cli/CliServices.h"

#include "platform/StringTable.h"

#include <cstdio>
#include <utility>

namespace {
CCliServices* g_cliServices = nullptr;
} // namespace

QString CCliServices::TempFolder() const {
    return QString();
}

void CCliServices::OutOfMemoryExit() {
    if (m_outOfMemory)
        return;
    m_outOfMemory = true;
    std::fprintf(stderr, "%s\n", StringTable::kOutOfMemoryText);
}

CCliServices& CliServices() {
    if (g_cliServices)
        return *g_cliServices;
    // Made on first use only, so a run that installs its own never creates a second folder.
    static CCliServices fallback;
    return fallback;
}

CCliServices* SetCliServices(CCliServices* services) {
    return std::exchange(g_cliServices, services);
}
