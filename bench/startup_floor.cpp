// The floor of `quillon --screenshot`: the least a windowed CHM reader does from process start to
// a picture of its window. It starts the same toolkit, opens the book with CHMLib, enumerates
// every entry and reads the sitemap (the opening benchmark's floor), shows an empty main window
// of the same size, draws it into a PNG and exits.
//
//     startup_floor FILE.png BOOK.chm
#include <chm_lib.h>

#include <QApplication>
#include <QMainWindow>
#include <QPixmap>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct Listing {
    unsigned long entries = 0;
    chmUnitInfo contents{};
    bool found = false;
};

int OnEntry(chmFile*, chmUnitInfo* unit, void* context) {
    auto* listing = static_cast<Listing*>(context);
    const size_t length = std::strlen(unit->path);
    ++listing->entries;
    if (!listing->found && length > 4 && std::strcmp(unit->path + length - 4, ".hhc") == 0) {
        listing->contents = *unit;
        listing->found = true;
    }
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: startup_floor FILE.png BOOK.chm\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    chmFile* archive = chm_open(argv[2]);
    if (!archive)
        return 3;
    Listing listing;
    chm_enumerate(archive, CHM_ENUMERATE_ALL, OnEntry, &listing);
    long long read = 0;
    if (listing.found) {
        std::unique_ptr<unsigned char[]> text(new unsigned char[listing.contents.length + 1]);
        read = chm_retrieve_object(archive, &listing.contents, text.get(), 0,
                                   LONGINT64(listing.contents.length));
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(1000, 720);
    window.show();
    QApplication::processEvents();
    const QPixmap picture = window.grab();
    chm_close(archive);
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "PNG"))
        return 1;
    std::printf("entries %lu, sitemap %lld bytes\n", listing.entries, read);
    return 0;
}
