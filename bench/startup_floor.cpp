// The floor of `quillon --screenshot`: the least a windowed CHM reader does from process start to
// its window on show. It starts the same toolkit, opens the book with CHMLib, enumerates every
// entry and reads the sitemap (the opening benchmark's floor), shows an empty main window of the
// same size, lets it be drawn, prints "floor: window shown" with its processor time so far (the
// moment bench/run_timed --marker takes) and exits.
//
//     startup_floor BOOK.chm
#include <chm_lib.h>

#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstring>
#include <memory>

#include <time.h>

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
    if (argc != 2) {
        std::fputs("usage: startup_floor BOOK.chm\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    chmFile* archive = chm_open(argv[1]);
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
    // Shown and drawn as the program's own window is at start-up.
    window.show();
    window.repaint();
    QApplication::processEvents();
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    std::printf("floor: window shown (processor time %.1f ms), entries %lu, sitemap %lld bytes\n",
                double(used.tv_sec) * 1e3 + double(used.tv_nsec) / 1e6, listing.entries, read);
    std::fflush(stdout);
    chm_close(archive);
    return 0;
}
