#pragma once

#include <QByteArray>

// Points every double-quoted ".css" reference of a page's head section at the temp folder copy of
// the style sheet: the directory part of the reference goes, tempDir comes in front of the file
// name. A reference that is not inside its own opening double quote (the nearest quote before it,
// with no tag bracket in between, opening an attribute value or quoted string) is left as it is.
// One pass over the head: the time grows with the head's length, whatever a page holds.
void RewriteStyleSheetRefs(QByteArray& head, const QByteArray& tempDir);
