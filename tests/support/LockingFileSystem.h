#pragma once

#include "platform/ErrorCodes.h"
#include "support/ForwardingFileSystem.h"

#include <QSet>
#include <QStringList>

// The real file layer, except that deleting a file named in m_locked fails with m_lockError, as
// it does while the viewer control still holds the file open. Every deletion asked for is
// recorded. In force while it lives.
class CLockingFileSystem final : public CForwardingFileSystem {
public:
    EFileError DeleteFile(const QString& path) override {
        m_deletes.append(path);
        if (m_locked.contains(path))
            return m_lockError;
        return CForwardingFileSystem::DeleteFile(path);
    }

    QSet<QString> m_locked;
    EFileError m_lockError = kFileSharingViolation;
    QStringList m_deletes;
};
