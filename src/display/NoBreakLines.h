#pragma once

class QTextDocument;

// Marks every block of doc whose spaces are all no-break spaces (text styled "white-space:
// nowrap" arrives that way) as a line that must not be broken. Qt sizes a table column from the
// narrowest width its blocks can wrap to, and it counts such a block as breakable at its no-break
// spaces: the column comes out too narrow and the line runs into the next column.
void KeepNoBreakLinesWhole(QTextDocument* doc);
