#pragma once

// Shared pieces of the topic view tests: a frame that only keeps Fit to Window, a file layer that
// can hold files "in use", a document over a book written by the test, and the view with a
// recording control around them.

#include "app/QuillonDoc.h"
#include "book/MemoryContentsTree.h"
#include "display/FrameServices.h"
#include "display/HtmlView.h"
#include "display/RecordingHtmlControl.h"
#include "platform/ErrorCodes.h"
#include "platform/FileSystem.h"
#include "support/ChmWriter.h"
#include "support/TestServices.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class CFakeFrame final : public IFrameServices {
public:
    CFakeFrame() { SetFrameServices(this); }
    ~CFakeFrame() override { SetFrameServices(nullptr); }
    bool IsFitToWindow() const override { return m_bFitToWindow; }
    void ToggleFitToWindow() override {
        m_bFitToWindow = !m_bFitToWindow;
        ++m_nToggles;
    }
    bool SwitchToView(int) override { return false; }

    bool m_bFitToWindow = true;
    int m_nToggles = 0;
};

// The real file layer, except that deleting a file named in m_locked fails with m_lockError, as
// it does while the control still holds the file open. Every deletion asked for is recorded.
class CLockingFileSystem final : public IFileSystem {
public:
    CLockingFileSystem() { SetFileSystem(this); }
    ~CLockingFileSystem() override { SetFileSystem(nullptr); }

    QString TempPath() override { return PosixFileSystem().TempPath(); }
    EFileError CreateFolder(const QString& path, unsigned mode) override {
        return PosixFileSystem().CreateFolder(path, mode);
    }
    EFileError RemoveFolder(const QString& path) override {
        return PosixFileSystem().RemoveFolder(path);
    }
    EFileError DeleteFile(const QString& path) override {
        m_deletes.append(path);
        if (m_locked.contains(path))
            return m_lockError;
        return PosixFileSystem().DeleteFile(path);
    }
    bool ListPlainFiles(const QString& folder, QStringList& names) override {
        return PosixFileSystem().ListPlainFiles(folder, names);
    }
    EFileError WriteFile(const QString& path, const char* data, qsizetype size) override {
        return PosixFileSystem().WriteFile(path, data, size);
    }
    EFileError GetAttributes(const QString& path, Attributes& attributes) override {
        return PosixFileSystem().GetAttributes(path, attributes);
    }

    QSet<QString> m_locked;
    EFileError m_lockError = kFileSharingViolation;
    QStringList m_deletes;
};

inline QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A document over a book written with CChmWriter into a folder of its own (not the temp folder,
// whose contents the tests check).
class CTestDocument {
public:
    // The book removes its items from the tree, so it goes first.
    ~CTestDocument() { m_doc.m_book.reset(); }

    bool Open(CChmWriter& writer) {
        if (!m_bookDir.isValid())
            return false;
        const QString path = m_bookDir.filePath("book.chm");
        return writer.WriteTo(path) && OpenFile(path);
    }
    bool OpenFile(const QString& path) {
        m_doc.m_book = std::make_unique<CChmBook>(m_tree, m_itemList);
        return m_doc.m_book->Open(path);
    }
    CChmBook& Book() { return *m_doc.m_book; }

    CQuillonDoc m_doc;
    CMemoryContentsTree m_tree;
    std::unique_ptr<TocItemList> m_itemList;

private:
    QTemporaryDir m_bookDir;
};

// A view on a recording control, with services, message recorder and frame installed.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_services.IsValid());
        m_view = std::make_unique<CHtmlVIew>(&m_control, &m_document.m_doc);
        m_view->SetUrlOpener([this](const QUrl& url) { m_opened.append(url); });
        m_view->m_strTopicPath = "/";
    }
    void TearDown() override { m_view.reset(); }

    QString Temp(const QString& name) const { return m_view->m_strTempDir + name; }
    // The URL of the newest navigation, or "" when none was sent.
    QString LastUrl() const {
        const HtmlControlMessage* m = m_control.Last(kHtmlNavigate);
        return m ? m->url : QString();
    }

    CTestServices m_services;
    CMessageBoxRecorder m_boxes;
    CFakeFrame m_frame;
    CRecordingHtmlControl m_control;
    CTestDocument m_document;
    std::unique_ptr<CHtmlVIew> m_view;
    QList<QUrl> m_opened;
};
