#pragma once

#include "app/ContentsView.h"
#include "app/MainFrame.h"
#include "app/QuillonApp.h"
#include "app/QuillonDoc.h"
#include "app/QuillonView.h"
#include "book/PreparedBook.h"
#include "display/HtmlView.h"
#include "display/TextBrowserHtmlControl.h"
#include "platform/DocumentFramework.h"
#include "support/QtPrinters.h"
#include "support/TestServices.h"
#include "support/widgets/FakeContentsView.h"
#include "support/widgets/RecordingHtmlControl.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The <title> of a topic as the book holds it, read straight from the archive, to compare with
// what the control shows.
inline QString BookTitleOf(CChmBook& book, const QString& topicPath) {
    const ChmEntry* entry = book.FindEntry(topicPath, false);
    ReadBuffer bytes;
    if (!entry || !book.ReadEntry(entry, bytes, true))
        return QStringLiteral("<unreadable %1>").arg(topicPath);
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m =
        title.match(QString::fromUtf8(bytes.data.get(), bytes.size));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Points the user's configuration, data and runtime folders at a scratch folder for its lifetime,
// so that a started program writes its keys, desktop entry and temp folder there.
class CScratchHome {
public:
    CScratchHome() {
        for (const char* name : kVariables)
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        QDir().mkpath(ConfigHome());
        QDir().mkpath(DataHome());
        QDir().mkpath(RuntimeDir());
        QFile::setPermissions(RuntimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
        qputenv("XDG_CONFIG_HOME", ConfigHome().toLocal8Bit());
        qputenv("XDG_DATA_HOME", DataHome().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", RuntimeDir().toLocal8Bit());
    }
    ~CScratchHome() {
        for (const Saved& s : m_saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    CScratchHome(const CScratchHome&) = delete;
    CScratchHome& operator=(const CScratchHome&) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    QString ConfigHome() const { return m_dir.filePath(QStringLiteral("config")); }
    QString DataHome() const { return m_dir.filePath(QStringLiteral("data")); }
    QString RuntimeDir() const { return m_dir.filePath(QStringLiteral("run")); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

private:
    static constexpr const char* kVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                 "XDG_RUNTIME_DIR"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir m_dir;
    QList<Saved> m_saved;
};

// The program as it starts: the application object with its document, document framework and
// main frame, the frame's views being a stand-in splash view, a contents view that records and a
// topic view on a recording control; or the program's own contents tree; or all of the program's
// own views. Message boxes are recorded.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_home.IsValid()); }
    void TearDown() override { m_app.reset(); }

    // Makes the application object and runs its start-up with arguments.
    bool Start(const QStringList& arguments = {}) {
        m_app = std::make_unique<CQuillonApp>();
        if (m_prepared)
            m_app->SetPreparedBook(std::move(m_prepared));
        if (m_bRealViews) {
            // The document exists once the start-up runs, before the frame makes its views.
            FrameViews views;
            views.splash = [this] { return CQuillonApp::DefaultViews(*m_app->Document()).splash(); };
            views.contents = [this] {
                IContentsView* view = CQuillonApp::DefaultViews(*m_app->Document()).contents();
                m_tree = static_cast<CQuillonView*>(view->Widget());
                return view;
            };
            views.topic = [this] {
                m_topic = CQuillonApp::DefaultViews(*m_app->Document()).topic();
                m_html = dynamic_cast<CTextBrowserHtmlControl*>(m_topic->m_hwndHtml);
                return m_topic;
            };
            m_app->SetFrameViews(views);
            return m_app->StartUp(arguments);
        }
        FrameViews views;
        views.splash = [] { return new QWidget; };
        if (m_bRealContentsView) {
            views.contents = [this] {
                IContentsView* view = CQuillonApp::DefaultViews(*m_app->Document()).contents();
                m_tree = static_cast<CQuillonView*>(view->Widget());
                return view;
            };
        } else {
            views.contents = [this] {
                m_contents = new CFakeContentsView;
                return static_cast<IContentsView*>(m_contents);
            };
        }
        views.topic = [this] {
            m_topic = new CHtmlVIew(&m_control, m_app->Document());
            return m_topic;
        };
        m_app->SetFrameViews(views);
        return m_app->StartUp(arguments);
    }
    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CQuillonDoc* Doc() const { return m_app->Document(); }
    bool Open(const QString& path) { return m_app->DocumentFramework()->OpenDocumentFile(path); }

    CScratchHome m_home;
    CMessageBoxRecorder m_boxes;
    CRecordingHtmlControl m_control;
    std::unique_ptr<CQuillonApp> m_app;
    // The program's own contents view instead of the recording one.
    bool m_bRealContentsView = false;
    // The program's own views: splash, contents tree, and the topic view on the real control.
    bool m_bRealViews = false;
    CTextBrowserHtmlControl* m_html = nullptr; // with m_bRealViews, owned by the topic view
    // A book opened ahead, handed to the application before its start-up.
    std::unique_ptr<CPreparedBook> m_prepared;
    CFakeContentsView* m_contents = nullptr; // owned by the frame
    CQuillonView* m_tree = nullptr;          // owned by the frame, with m_bRealContentsView
    CHtmlVIew* m_topic = nullptr;            // owned by the frame
};
