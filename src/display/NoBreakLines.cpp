/*
 * Finds the blocks of a document whose text holds no-break spaces and no other white space, and
 * sets their non-breakable-lines flag in one edit block. Positions are gathered in one walk and
 * formatted afterwards; setting a block format changes no text, so the gathered positions stay
 * valid.
 */
#include "display/NoBreakLines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace {

bool OnlyNoBreakSpaces(const QString& text) {
    bool noBreak = false;
    for (const QChar c : text) {
        if (c == QChar::Nbsp)
            noBreak = true;
        else if (c.isSpace())
            return false;
    }
    // A block with no white space at all is left unmarked: it needs at least one no-break space.
    return noBreak;
}

} // namespace

void KeepNoBreakLinesWhole(QTextDocument* doc) {
    std::vector<int> positions;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().nonBreakableLines() && OnlyNoBreakSpaces(block.text()))
            positions.push_back(block.position());
    }
    if (positions.empty())
        return;
    // One edit for all of them, so the layout is redone once.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (const int position : positions) {
        cursor.setPosition(position);
        QTextBlockFormat format = cursor.blockFormat();
        format.setNonBreakableLines(true);
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}
