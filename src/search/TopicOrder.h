#pragma once

#include <QString>

// The order in which found topics are listed: titles without regard to case, then with it, then
// the URL. The search dialog and the command-line tool share it, so both list alike.
bool TopicLess(const QString& title1, const QString& url1, const QString& title2,
               const QString& url2);
