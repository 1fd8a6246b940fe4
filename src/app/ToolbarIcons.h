#pragma once

#include <QIcon>

// The picture of a toolbar button (command 32774, 32775, 32776, 32804, 32806 or 32812), drawn as
// vector shapes at whatever size and pixel ratio the toolbar asks for, so it stays sharp.
QIcon ToolbarIcon(int commandId);
// The program's icon, drawn the same way.
QIcon ApplicationIcon();
