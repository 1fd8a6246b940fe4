#pragma once

#include "platform/AppServices.h"
#include "platform/ScopedInstall.h"

#include <QTemporaryDir>

#include <cstdio>

// The application services of a benchmark, in force while it lives: a private temp folder that
// goes with it, and an out-of-memory stop that only reports.
class CBenchServices final : public IAppServices {
public:
    QString TempFolder() const override { return m_dir.path(); }
    void OutOfMemoryExit() override { std::fputs("Out of memory\n", stderr); }
    // False when the temp folder could not be made.
    bool IsValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
    CScopedInstall<SetAppServices> m_install{this};
};
