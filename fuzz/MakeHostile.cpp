// Writes the hand-made hostile archives into a folder (tests/data/hostile), each named after the
// damage it carries. Run by scripts/fuzz-seeds.
//
//     fuzz_make_hostile OUTPUT_FOLDER
#include "support/HostileArchives.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_hostile OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    int written = 0;
    for (const SHostileArchive& archive : MakeHostileArchives(MakeCompressedSeedBook())) {
        QFile file(folder + u'/' + archive.name);
        if (!file.open(QIODevice::WriteOnly) || file.write(archive.bytes) != archive.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        ++written;
    }
    std::printf("%d archives written\n", written);
    return 0;
}
