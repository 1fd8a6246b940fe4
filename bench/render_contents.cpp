// Renders the contents view of a book, with some of its items expanded and one selected, and the
// strip of all 42 contents pictures, to PNG files: a way to look at the pictures at any scale.
//
//     QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 render_contents BOOK.chm OUT-PREFIX
//
// writes OUT-PREFIX-tree.png and OUT-PREFIX-strip.png (at the screen's pixel ratio).

#include "app/QuillonDoc.h"
#include "app/QuillonView.h"
#include "app/TocPictures.h"
#include "book/ChmBook.h"
#include "platform/AppServices.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class CToolServices final : public IAppServices {
public:
    QString TempFolder() const override { return m_dir.path(); }
    void OutOfMemoryExit() override { std::fputs("Out of memory\n", stderr); }

private:
    QTemporaryDir m_dir;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: render_contents BOOK.chm OUT-PREFIX\n", stderr);
        return 2;
    }
    CToolServices services;
    SetAppServices(&services);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    int code = 0;
    {
        CQuillonView view;
        CQuillonDoc doc;
        view.SetDocument(&doc);
        view.OnInitialUpdate();
        doc.m_book = std::make_unique<CChmBook>(view.Tree(), view.ItemListSlot());
        if (!doc.m_book->Open(QString::fromLocal8Bit(argv[1]))) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            code = 3;
        } else {
            view.m_bLoading = false;
            view.ShowItems();
            view.resize(360, 520);
            view.show();
            // Open the first two books and the first book inside them, select a page.
            const QModelIndex first = view.model()->index(0, 0);
            view.expand(first);
            const QModelIndex second = view.model()->index(1, 0);
            view.expand(second);
            for (int row = 0; row < view.model()->rowCount(first); ++row) {
                const QModelIndex child = view.model()->index(row, 0, first);
                if (view.model()->hasChildren(child)) {
                    view.expand(child);
                    view.setCurrentIndex(view.model()->index(0, 0, child));
                    break;
                }
            }
            QApplication::processEvents();
            const QPixmap tree = view.grab();
            if (!tree.save(prefix + "-tree.png"))
                code = 1;
            std::printf("tree: %dx%d device pixels at ratio %.1f\n", tree.width(), tree.height(),
                        tree.devicePixelRatio());
            const qreal ratio = view.devicePixelRatioF();
            // The strip, and each picture again at four times the size, on a light background.
            const QPixmap strip = TocPictures::Strip(ratio);
            QPixmap sheet((QSizeF(TocPictures::kCount * 16, 16 + 8 + 64 * 6) * ratio).toSize());
            sheet.setDevicePixelRatio(ratio);
            sheet.fill(QColor(0xf4, 0xf4, 0xf4));
            QPainter painter(&sheet);
            painter.drawPixmap(0, 0, strip);
            for (int i = 0; i < TocPictures::kCount; ++i) {
                const QRect cell((i % 10) * 68, 24 + (i / 10) * 68, 64, 64);
                TocPictures::Picture(i).paint(&painter, cell);
            }
            painter.end();
            if (!sheet.save(prefix + "-strip.png"))
                code = 1;
        }
        doc.m_book.reset();
    }
    SetAppServices(nullptr);
    return code;
}
