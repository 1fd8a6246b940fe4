#include "display/HtmlView.h"

#include "book/ChmBook.h"
#include "display/BookSource.h"
#include "display/HtmlControl.h"
#include "display/TempFolderUrl.h"
#include "platform/AppServices.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <QDesktopServices>

CHtmlVIew::CHtmlVIew(IHtmlControl* control, IBookSource* document, QWidget* parent)
    : QWidget(parent), m_hwndHtml(control), m_pDocument(document) {
    m_posCurrent = m_history.end();
    // Set again by the first initial update; pages written before it still go to the temp folder.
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

EReadResult CHtmlVIew::ReadForShow(const ChmEntry* entry, ReadBuffer& buffer, bool addNul,
                                   const QString& path, bool reportDamage) {
    CChmBook* book = Book();
    if (!book || !entry)
        return EReadResult::kDamaged;
    const EReadResult read = book->Read(entry, buffer, addNul);
    // A damaged archive is not a lack of memory: say which topic failed and change nothing.
    if (read == EReadResult::kDamaged && reportDamage)
        ShowMessageBox(StringTable::LoadErrorText(path));
    return read;
}

QByteArray CHtmlVIew::TempDirBytes() const {
    return TempFolderUrl(m_strTempDir);
}
