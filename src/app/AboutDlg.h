#pragma once

#include <QDialog>

// The About box (dialog 100, "About Quillon"): the name and version line and two pictures, the
// logo (bitmap 131) and the badge (bitmap 130). No buttons of its own; it closes as dialogs do.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 100;
    static constexpr int kLogoId = 131;
    static constexpr int kBadgeId = 130;

    explicit CAboutDlg(QWidget* parent = nullptr);

    // "Quillon Version x.y.z".
    static QString VersionLine();
};
