#include "cli/CliServices.h"

#include "platform/StringTable.h"

#include <QDir>

#include <cstdio>

namespace {
CCliServices* g_cliServices = nullptr;
} // namespace

CCliServices::CCliServices() : m_dir(QDir::tempPath() + QStringLiteral("/quillon-cli-XXXXXX")) {
    // QTemporaryDir already makes the folder with mode 0700.
}

QString CCliServices::TempFolder() const {
    return m_dir.path();
}

void CCliServices::OutOfMemoryExit() {
    if (m_outOfMemory)
        return;
    m_outOfMemory = true;
    std::fprintf(stderr, "%s\n", StringTable::kOutOfMemoryText);
    m_dir.remove();
}

CCliServices& CliServices() {
    return *g_cliServices;
}

void SetCliServices(CCliServices* services) {
    g_cliServices = services;
}
