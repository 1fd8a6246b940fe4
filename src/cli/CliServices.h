#pragma once

#include "platform/AppServices.h"

#include <QTemporaryDir>

// The command-line tool's services: a private temp folder of its own, removed when the tool
// ends, and an out-of-memory stop that the commands turn into exit code 1.
class CCliServices final : public IAppServices {
public:
    CCliServices();

    // False when the temp folder could not be made.
    bool IsValid() const { return m_dir.isValid(); }
    QString TempFolder() const override;
    // Prints "Out of memory" once, removes the temp folder and notes the failure; the caller
    // fails its operation and the command ends with exit code 1.
    void OutOfMemoryExit() override;
    bool OutOfMemory() const { return m_outOfMemory; }

private:
    QTemporaryDir m_dir;
    bool m_outOfMemory = false;
};

// The services main() installed, so commands can ask whether memory ran out. Never null: while
// nothing is installed a default of its own answers.
CCliServices& CliServices();
// Installs services (not owned) and returns the ones they replace; nullptr restores the default.
// Install through CScopedInstall<SetCliServices> so the previous services come back.
CCliServices* SetCliServices(CCliServices* services);
