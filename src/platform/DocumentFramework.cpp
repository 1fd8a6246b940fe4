/*
 * Tracks one open document and a recent-files list kept in QSettings. CDocumentFramework opens
 * through the document's OnOpenDocument, then records the path in the list and runs the
 * initial-update callback. After each change the list writes its whole key range to settings, so
 * the store mirrors memory.
 */
#include "platform/DocumentFramework.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

// Opening only proves the file is readable; the file closes when this returns. The path is stored
// in absolute form.
bool CDocument::OnOpenDocument(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_strPathName = QFileInfo(path).absoluteFilePath();
    return true;
}

void CDocument::OnCloseDocument() {
    m_strPathName.clear();
}

namespace {
const char kRecentSection[] = "Recent File List";
}

// A size below 1 becomes 1, so Add always keeps the newest path.
CRecentFileList::CRecentFileList(QSettings* settings, int size)
    : m_settings(settings), m_size(size > 0 ? size : 1) {
    Load();
}

void CRecentFileList::Load() {
    m_files.clear();
    if (!m_settings)
        return;
    m_settings->beginGroup(QLatin1String(kRecentSection));
    for (int i = 1; i <= m_size; ++i) {
        const QString path = m_settings->value(QStringLiteral("File%1").arg(i)).toString();
        // Empty keys and repeats are skipped, so gaps in File1 to FileN close up.
        if (!path.isEmpty() && !m_files.contains(path))
            m_files.append(path);
    }
    m_settings->endGroup();
}

void CRecentFileList::Save() {
    if (!m_settings)
        return;
    m_settings->beginGroup(QLatin1String(kRecentSection));
    for (int i = 1; i <= m_size; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        // Keys past the end of the list are removed, so a shortened list leaves no stale entries
        // behind.
        if (i <= m_files.size())
            m_settings->setValue(key, m_files[i - 1]);
        else
            m_settings->remove(key);
    }
    m_settings->endGroup();
    // Written to disk by the settings object itself, when the program is idle or ends: a disk
    // flush here would hold up the book that was just opened.
}

void CRecentFileList::Add(const QString& path) {
    if (path.isEmpty())
        return;
    const QString full = QFileInfo(path).absoluteFilePath();
    // Removing the absolute path first keeps each file listed once; adding a path that is third
    // moves it to the front.
    m_files.removeAll(full);
    m_files.prepend(full);
    while (m_files.size() > m_size)
        m_files.removeLast();
    Save();
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= m_files.size())
        return;
    m_files.removeAt(index);
    Save();
}

bool CDocumentFramework::OpenDocumentFile(const QString& path) {
    if (!m_document.OnOpenDocument(path))
        return false;
    m_bOpen = true;
    if (m_recent)
        m_recent->Add(path);
    if (m_initialUpdate)
        m_initialUpdate();
    return true;
}

bool CDocumentFramework::OpenRecentFile(int index) {
    if (!m_recent || index < 0 || index >= m_recent->Files().size())
        return false;
    const QString path = m_recent->Files()[index];
    if (OpenDocumentFile(path))
        return true;
    // The index is still valid here, because a failed open never reaches Add. A file that exists
    // but failed to open stays listed.
    if (!QFileInfo::exists(path))
        m_recent->Remove(index);
    return false;
}

void CDocumentFramework::NewDocument() {
    if (m_initialUpdate)
        m_initialUpdate();
}

void CDocumentFramework::CloseDocument() {
    m_document.OnCloseDocument();
    m_bOpen = false;
}
