#pragma once

#include <QByteArray>
#include <QWidget>

// The view on show from start-up until a book opens: the start-up picture (resource "JPG" 187)
// drawn at the top left, decoded anew at every paint.
class CSplashView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 164;
    static constexpr int kPictureId = 187;

    // resourcePath names the picture; the default is the program's own resource.
    explicit CSplashView(QWidget* parent = nullptr, const QString& resourcePath = DefaultPicture());

    static QString DefaultPicture();

    // The picture's encoded bytes; null when the resource is missing.
    const char* m_pJpegData = nullptr;
    QByteArray m_hJpegResource; // holds the bytes for the life of the view
    quint32 m_nJpegSize = 0;

    // How many paints have decoded the picture (each paint decodes it).
    int DecodeCount() const { return m_nDecodes; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_nDecodes = 0;
};
