#include "book/PreparedBook.h"

#include "book/ContentsModel.h"
#include "platform/AppServices.h"
#include "platform/ScopedInstall.h"

#include <QFileInfo>
#include <QThread>

#include <new>
#include <system_error>

namespace {

// What the worker may use of the application: no temp folder (so the style sheets wait for the
// owner), and running out of memory only noted.
class CWorkerServices final : public IAppServices {
public:
    QString TempFolder() const override { return QString(); }
    void OutOfMemoryExit() override { m_outOfMemory = true; }
    bool m_outOfMemory = false;
};

QString AbsolutePath(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

} // namespace

CPreparedBook::CPreparedBook(const QString& path, const ContentsReading& reading)
    // Asking for the current thread here also makes sure the toolkit counts the thread that
    // makes this object, not the worker, as the program's main thread.
    : m_path(AbsolutePath(path)), m_reading(reading), m_owner(QThread::currentThread()) {
    try {
        m_worker = std::thread(&CPreparedBook::Work, this);
    } catch (const std::system_error&) {
        // No thread: the document opens the book itself.
    }
}

CPreparedBook::~CPreparedBook() {
    Join();
    // The book goes before the model it refers to.
    m_book.reset();
}

void CPreparedBook::Join() {
    if (m_worker.joinable())
        m_worker.join();
}

void CPreparedBook::Work() {
    CWorkerServices services;
    CScopedInstall<SetThreadAppServices> install(&services);
    try {
        m_model = std::make_unique<CContentsModel>();
        m_book = std::make_unique<CChmBook>(*m_model, m_itemList);
        m_opened = m_book->Open(m_path, m_reading);
    } catch (const std::bad_alloc&) {
        services.m_outOfMemory = true;
    }
    m_outOfMemory = services.m_outOfMemory;
    // The model is a QObject: it belongs to the thread that will use it.
    if (m_model)
        m_model->moveToThread(m_owner);
}

bool CPreparedBook::IsFor(const QString& path) const {
    return !m_path.isEmpty() && AbsolutePath(path) == m_path;
}

std::unique_ptr<CChmBook> CPreparedBook::Take(const QString& path, IContentsTree& contentsTree,
                                              std::unique_ptr<TocItemList>& itemListSlot) {
    if (!IsFor(path))
        return nullptr;
    Join();
    if (!m_book || !m_opened || m_outOfMemory)
        return nullptr;
    CContentsModel* target = contentsTree.ItemModel();
    if (!target || !target->TakeItems(*m_model))
        return nullptr;
    itemListSlot = std::move(m_itemList);
    m_book->RebindContents(contentsTree, itemListSlot);
    // The copies of the style sheets need the temp folder, which only the owner's services know.
    m_book->ExtractStyleSheets();
    return std::move(m_book);
}
