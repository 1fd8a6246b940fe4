#include "app/QuillonDoc.h"

#include "app/ContentsView.h"
#include "app/MainFrame.h"
#include "display/HtmlView.h"
#include "platform/AppServices.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QGuiApplication>

#include <cstdio>
#include <new>
#include <utility>

namespace {

// The wait cursor for the length of a scope. A message shown meanwhile waits for the user, not
// for the program: the usual pointer comes back while the box is up.
class CWaitCursor {
public:
    CWaitCursor()
        : m_previousHandler(SetMessageBoxHandler([this](const QString& text) { ShowBox(text); })) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CWaitCursor() {
        QGuiApplication::restoreOverrideCursor();
        SetMessageBoxHandler(std::move(m_previousHandler));
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    void ShowBox(const QString& text) {
        QGuiApplication::restoreOverrideCursor();
        if (m_previousHandler)
            m_previousHandler(text);
        else
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }

    MessageBoxHandler m_previousHandler;
};

} // namespace

CQuillonDoc::CQuillonDoc() = default;

// The book is released by closing the document, not here; whatever is left goes with it.
CQuillonDoc::~CQuillonDoc() = default;

bool CQuillonDoc::LoadBook(const QString& path) {
    if (!CDocument::OnOpenDocument(path))
        return false;
    CMainFrame* frame = g_pMainFrame;
    IContentsView* contents = frame ? frame->m_pContentsView : nullptr;
    CHtmlVIew* topic = frame ? frame->m_pTopicView : nullptr;
    if (!frame || !contents || !topic)
        return false;

    contents->SetLoading(true);
    CWaitCursor wait;
    if (m_book) {
        // The old book takes its tree items and style-sheet copies with it. The pages seen refer
        // to its entries and its tree is gone: should this open fail, nothing may lead to them.
        m_book.reset();
        frame->m_bBookOpen = false;
        frame->m_bContentsReady = false;
        topic->ClearHistory();
    }
    topic->ClearImageCache();

    // The book named on the command line may have been opened while the program started. Any
    // other case, a failure of that open included, opens here, and fails here the same way.
    if (std::unique_ptr<CPreparedBook> prepared = std::move(m_preparedBook))
        m_book = prepared->Take(path, contents->Tree(), contents->ItemListSlot());
    if (!m_book) {
        m_book.reset(new (std::nothrow) CChmBook(contents->Tree(), contents->ItemListSlot()));
        if (!m_book) {
            AppServices().OutOfMemoryExit();
            return false;
        }
        if (!m_book->Open(path)) {
            ShowMessageBox(StringTable::LoadErrorText(path));
            frame->UpdateCommandUI();
            return false;
        }
    }

    frame->m_bBookOpen = true;
    frame->SetTextSize(kCmdTextMedium);
    // The views' update that follows puts the control back to these.
    frame->m_bFitToWindow = true;
    frame->m_bClearType = true;
    frame->ShowContentsButtons(m_book->m_hasContents);
    frame->ShowHistoryButtons();
    topic->ClearHistory();
    topic->m_nHeadCase = 2;
    topic->m_strTopicPath = QStringLiteral("/");
    topic->ShowTopic(m_book->GetDefaultTopic());
    topic->m_bCssEnabled = true;
    contents->ClearCurrentItem();
    frame->SwitchToView(kTopicViewId);
    frame->setWindowTitle(m_book->m_title);
    frame->SetContentsRadio(kCmdTextRadio);
    frame->m_strLastSearchWord.clear();
    contents->SetLoading(false);
    frame->UpdateCommandUI();
    return true;
}

void CQuillonDoc::UnloadBook() {
    CMainFrame* frame = g_pMainFrame;
    IContentsView* contents = frame ? frame->m_pContentsView : nullptr;
    CHtmlVIew* topic = frame ? frame->m_pTopicView : nullptr;
    if (contents)
        contents->SetLoading(true);
    {
        CWaitCursor wait;
        if (m_book) {
            m_book.reset();
            if (frame) {
                frame->m_bBookOpen = false;
                frame->m_bContentsReady = false;
            }
            if (topic) {
                topic->ClearHistory();
                topic->DiscardPageFile();
            }
        }
        if (topic)
            topic->ClearImageCache();
        if (contents)
            contents->ClearCurrentItem();
        CDocument::OnCloseDocument();
    }
    // The contents view keeps its loading flag until the next open.
}
