/*
 * Keeps the pages seen and a position among them: AddHistory drops any forward items and appends,
 * GoBack and GoForward move the position and show that item through ShowHistoryItem, and a failed
 * read puts the position back. A picture shown at full size is never added, so GoBack while it is
 * on show brings back the current item rather than the one before it.
 */
#include "display/HtmlView.h"

#include <iterator>

namespace {
constexpr std::size_t kMaxHistory = 10;
}

void CHtmlVIew::AddHistory(const ChmEntry* entry, const QString& anchor, const QString& path) {
    HistoryItem item;
    if (entry) {
        m_pCurrentEntry = entry;
        item = HistoryItem{entry, anchor, path};
    } else {
        // A jump within the page on show.
        item = HistoryItem{m_pCurrentEntry, anchor, m_strTopicPath};
    }
    // A full list loses its oldest item unless that item is on show. For example, with ten items
    // and the fifth on show, the first goes, the forward items go, and the new one makes five.
    // With the first on show, the truncation below leaves one item instead.
    if (m_history.size() == kMaxHistory && m_posCurrent != m_history.begin())
        m_history.pop_front();
    // Forward items go: the new page is always the last one.
    while (!m_history.empty() && m_posCurrent != std::prev(m_history.end()))
        m_history.pop_back();
    m_history.push_back(std::move(item));
    m_posCurrent = std::prev(m_history.end());
}

void CHtmlVIew::ClearHistory() {
    m_history.clear();
    m_posCurrent = m_history.end();
    m_pCurrentEntry = nullptr;
}

bool CHtmlVIew::CanGoBack() const {
    return m_posCurrent != m_history.end() && m_posCurrent != m_history.begin();
}

bool CHtmlVIew::CanGoForward() const {
    return m_posCurrent != m_history.end() && std::next(m_posCurrent) != m_history.end();
}

void CHtmlVIew::GoBack() {
    if (!CanGoBack())
        return;
    const auto previous = m_posCurrent;
    // While a picture is on show it is not in the history: the item on show before it comes back.
    if (m_strImagePageFile.isEmpty())
        --m_posCurrent;
    if (!ShowHistoryItem(*m_posCurrent))
        m_posCurrent = previous;
}

void CHtmlVIew::GoForward() {
    if (!CanGoForward())
        return;
    const auto previous = m_posCurrent;
    ++m_posCurrent;
    if (!ShowHistoryItem(*m_posCurrent))
        m_posCurrent = previous;
}

bool CHtmlVIew::ShowHistoryItem(HistoryItem item) {
    ReadBuffer buffer;
    // The entry is read before anything changes, so on failure the picture page, Fit to Window,
    // the topic path and the page on show all stay as they were.
    if (ReadForShow(item.pEntry, buffer, true, item.strPath, true) != EReadResult::kOk)
        return false;
    RemoveImagePage();
    RestoreFitToWindow();
    m_strTopicPath = item.strPath;
    m_pCurrentEntry = item.pEntry;
    WritePage(buffer, item.strAnchor);
    return true;
}

int CHtmlVIew::CurrentHistoryIndex() const {
    if (m_posCurrent == m_history.end())
        return -1;
    // m_posCurrent is converted to a const_iterator to match begin() in this const method.
    return int(
        std::distance(m_history.begin(), std::list<HistoryItem>::const_iterator(m_posCurrent)));
}
