#pragma once

#include <QProxyStyle>

// The desktop's own style, with one difference: the pictures of the menu bar's and the toolbar's
// extension buttons (on show only when a bar is too narrow for its items) are read when they are
// first drawn, not when the bars are made. Reading them at once loads the toolkit's image and
// icon plugins before the window is first drawn, for buttons that are seldom on show.
class CAppStyle final : public QProxyStyle {
public:
    // base: the style to look like (owned); null: the toolkit's default.
    explicit CAppStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Makes a CAppStyle on the application's current style the application's style. Call it before
// any widget is made.
void InstallAppStyle();
