#include "app/SplashView.h"

#include "image/DecodedImage.h"

#include <QFile>
#include <QPainter>

CSplashView::CSplashView(QWidget* parent, const QString& resourcePath) : QWidget(parent) {
    // The form's background shows around the picture.
    setAutoFillBackground(true);
    QFile resource(resourcePath);
    if (!resource.open(QIODevice::ReadOnly))
        return;
    m_hJpegResource = resource.readAll();
    if (m_hJpegResource.isEmpty())
        return;
    m_pJpegData = m_hJpegResource.constData();
    m_nJpegSize = quint32(m_hJpegResource.size());
}

QString CSplashView::DefaultPicture() {
    return QStringLiteral(":/JPG/%1").arg(kPictureId);
}

void CSplashView::paintEvent(QPaintEvent*) {
    if (!m_pJpegData)
        return;
    QPainter painter(this);
    // Nothing is kept between paints: the picture is on show only until the first book opens.
    CDecodedImage image;
    image.LoadFromBuffer(painter.device(), m_pJpegData, m_nJpegSize);
    ++m_nDecodes;
    image.Draw(&painter, 0, 0);
}
