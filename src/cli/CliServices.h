#pragma once

#include "platform/AppServices.h"

// The command-line tool's services. Every command only reads, so the tool has no temp folder at
// all (the book then copies no style sheets): a run that is killed leaves nothing behind. The
// out-of-memory stop is turned into exit code 1 by the commands.
class CCliServices final : public IAppServices {
public:
    // Empty: no folder.
    QString TempFolder() const override;
    // Prints "Out of memory" once and notes the failure; the caller fails its operation and the
    // command ends with exit code 1.
    void OutOfMemoryExit() override;
    bool OutOfMemory() const { return m_outOfMemory; }

private:
    bool m_outOfMemory = false;
};

// The services main() installed, so commands can ask whether memory ran out. Never null: while
// nothing is installed a default of its own answers.
CCliServices& CliServices();
// Installs services (not owned) and returns the ones they replace; nullptr restores the default.
// Install through CScopedInstall<SetCliServices> so the previous services come back.
CCliServices* SetCliServices(CCliServices* services);
