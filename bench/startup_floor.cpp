// The floor of `quillon --screenshot`: the least a windowed CHM reader does from process start to
// its window on show. It starts the same toolkit, opens the book with CHMLib, enumerates every
// entry and reads the sitemap (the opening benchmark's floor), shows an empty main window of the
// same size, lets it be drawn, prints "floor: window shown" with its processor time so far (the
// moment bench/run_timed --marker takes) and exits.
//
// With --page, the window instead holds a bare QTextBrowser showing one page of the book (given
// its style sheet, no pictures), laid out at the window's size: what the toolkit alone costs to
// show that page, which no reader built on it can go below.
//
//     startup_floor BOOK.chm
//     startup_floor --page PAGE [--css STYLESHEET] BOOK.chm
#include <chm_lib.h>

#include <QApplication>
#include <QMainWindow>
#include <QString>
#include <QTextBrowser>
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

// The whole of one archive entry as text; empty when it is missing.
QString ReadEntry(chmFile* archive, const char* path) {
    chmUnitInfo unit{};
    if (!path || chm_resolve_object(archive, path, &unit) != CHM_RESOLVE_SUCCESS)
        return QString();
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[unit.length + 1]);
    const LONGINT64 read = chm_retrieve_object(archive, &unit, bytes.get(), 0, LONGINT64(unit.length));
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.get()), int(read > 0 ? read : 0));
}

} // namespace

int main(int argc, char** argv) {
    const char* page = nullptr;
    const char* css = nullptr;
    int next = 1;
    for (; next + 1 < argc; next += 2) {
        if (std::strcmp(argv[next], "--page") == 0)
            page = argv[next + 1];
        else if (std::strcmp(argv[next], "--css") == 0)
            css = argv[next + 1];
        else
            break;
    }
    if (next != argc - 1) {
        std::fputs("usage: startup_floor [--page PAGE [--css STYLESHEET]] BOOK.chm\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    chmFile* archive = chm_open(argv[next]);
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
    QTextBrowser* browser = nullptr;
    if (page) {
        browser = new QTextBrowser;
        window.setCentralWidget(browser);
    }
    // Shown and drawn as the program's own window is at start-up.
    window.show();
    // The page goes in once the browser has its size, so that it is laid out only at that width.
    if (browser) {
        const QString sheet = ReadEntry(archive, css);
        if (!sheet.isEmpty())
            browser->document()->setDefaultStyleSheet(sheet);
        browser->setHtml(ReadEntry(archive, page));
    }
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
