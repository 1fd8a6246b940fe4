#include "display/HtmlView.h"

#include "book/ChmBook.h"
#include "display/BookSource.h"
#include "display/HtmlControl.h"
#include "platform/AppServices.h"
#include "platform/MessageBox.h"

#include <QDesktopServices>

namespace {

// Passes everything on and notes whether the orderly out-of-memory stop was asked for, so that a
// failed read can be told apart from a failed allocation (the book stops the program itself for
// the latter).
class COutOfMemoryWatch final : public IAppServices {
public:
    explicit COutOfMemoryWatch(IAppServices& inner) : m_inner(inner) {}
    QString TempFolder() const override { return m_inner.TempFolder(); }
    void OutOfMemoryExit() override {
        m_bCalled = true;
        m_inner.OutOfMemoryExit();
    }
    bool Called() const { return m_bCalled; }

private:
    IAppServices& m_inner;
    bool m_bCalled = false;
};

} // namespace

CHtmlVIew::CHtmlVIew(IHtmlControl* control, IBookSource* document, QWidget* parent)
    : QWidget(parent), m_hwndHtml(control), m_pDocument(document) {
    m_posCurrent = m_history.end();
    m_strTempDir = AppServices().TempFolder() + QLatin1Char('/');
    m_strTempDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_nTempDirLen = int(m_strTempDir.size());
}

CHtmlVIew::~CHtmlVIew() = default;

CChmBook* CHtmlVIew::Book() const {
    return m_pDocument ? m_pDocument->Book() : nullptr;
}

void CHtmlVIew::Navigate(const QString& url) {
    if (m_hwndHtml)
        m_hwndHtml->Send(HtmlControlMessage::Navigate(url));
}

void CHtmlVIew::SetUrlOpener(UrlOpener opener) {
    m_openUrl = std::move(opener);
}

bool CHtmlVIew::ReadForShow(const ChmEntry* entry, ReadBuffer& buffer, bool addNul,
                            const QString& path, bool reportDamage) {
    CChmBook* book = Book();
    if (!book || !entry)
        return false;
    IAppServices& services = AppServices();
    COutOfMemoryWatch watch(services);
    SetAppServices(&watch);
    const bool ok = book->ReadEntry(entry, buffer, addNul);
    SetAppServices(&services);
    if (ok)
        return true;
    // A damaged archive is not a lack of memory: say which topic failed and change nothing.
    if (!watch.Called() && reportDamage)
        ShowMessageBox(QStringLiteral("Error while loading : %1").arg(path));
    return false;
}

QByteArray CHtmlVIew::TempDirBytes() const {
    if (CChmBook* book = Book())
        return book->CodePage().ToNarrow(m_strTempDir);
    return m_strTempDir.toUtf8();
}
