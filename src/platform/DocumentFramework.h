#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSettings;

// The document's base steps. A document class overrides OnOpenDocument and OnCloseDocument and
// runs these from inside its own.
class CDocument {
public:
    virtual ~CDocument() = default;
    // The framework's own open step: true when the file at path can be read. Remembers the path.
    virtual bool OnOpenDocument(const QString& path);
    // The framework's own close step: forgets the path.
    virtual void OnCloseDocument();
    // The file last opened, empty when none is open.
    const QString& PathName() const { return m_strPathName; }

private:
    QString m_strPathName;
};

// Most recently opened files, newest first, kept in a settings store under the section
// "Recent File List" as "File1" to "FileN".
class CRecentFileList {
public:
    // settings is not owned and must outlive the list; null keeps the list in memory only.
    CRecentFileList(QSettings* settings, int size);

    void Add(const QString& path);
    void Remove(int index);
    const QStringList& Files() const { return m_files; }
    int Size() const { return m_size; }

private:
    void Load();
    void Save();

    QSettings* m_settings;
    int m_size;
    QStringList m_files;
};

// One document at a time: opening a file runs the document's open, adds the file to the recent
// files and runs the views' initial update; closing runs the document's close.
class CDocumentFramework {
public:
    using Callback = std::function<void()>;

    explicit CDocumentFramework(CDocument& document) : m_document(document) {}

    // Run after every successful open and after a new empty document.
    void SetInitialUpdate(Callback update) { m_initialUpdate = std::move(update); }
    // The recent-file list of the application profile; null until the application loads it.
    void SetRecentFiles(CRecentFileList* recent) { m_recent = recent; }
    CRecentFileList* RecentFiles() const { return m_recent; }

    // Opens path in the document. True when the document opened it.
    bool OpenDocumentFile(const QString& path);
    // Opens entry index of the recent files; an entry that cannot be opened is dropped from the
    // list when the file is gone.
    bool OpenRecentFile(int index);
    // Starts with no file: runs the views' initial update.
    void NewDocument();
    void CloseDocument();
    bool IsOpen() const { return m_bOpen; }

private:
    CDocument& m_document;
    CRecentFileList* m_recent = nullptr;
    Callback m_initialUpdate;
    bool m_bOpen = false;
};
