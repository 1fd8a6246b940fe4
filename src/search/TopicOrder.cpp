/*
 * Ranks two found topics by title ignoring case, then by title with case, then by URL.
 */
#include "search/TopicOrder.h"

bool TopicLess(const QString& title1, const QString& url1, const QString& title2,
               const QString& url2) {
    int order = title1.compare(title2, Qt::CaseInsensitive);
    // Titles that differ only in case still get a fixed order, so listings stay stable.
    if (order == 0)
        order = title1.compare(title2, Qt::CaseSensitive);
    if (order == 0)
        order = url1.compare(url2, Qt::CaseSensitive);
    return order < 0;
}
