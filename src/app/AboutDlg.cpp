/*
 * Builds the About box as one fixed-size centred column: the logo picture, the version line, then
 * the badge picture. Each picture is read from the resource path ":/BITMAP/<id>". Each label gets
 * an object name ("bitmap<id>" or "version") that findChild can look up. The version text falls
 * back to "0" when the build does not define QUILLON_VERSION.
 */
#include "app/AboutDlg.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "0"
#endif

namespace {

QLabel* Picture(int id, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("bitmap%1").arg(id));
    label->setPixmap(QPixmap(QStringLiteral(":/BITMAP/%1").arg(id)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QStringLiteral("About Quillon"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(Picture(kLogoId, this));
    auto* version = new QLabel(VersionLine(), this);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    layout->addWidget(Picture(kBadgeId, this));
    // SetFixedSize holds the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString CAboutDlg::VersionLine() {
    return QStringLiteral("Quillon Version %1").arg(QLatin1String(QUILLON_VERSION));
}
