#pragma once

// A book with a 100,000-item contents file, five levels deep, compiled by chmcmd: 10 parts of
// 10 chapters of 10 sections of 10 subsections (11,110 headings, each with a page), and 88,890
// topics under the subsections. 1,000 small pages are shared by the items through anchors.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdio>

namespace bigbook {

constexpr int kItems = 100000;
constexpr int kPages = 1000;

inline QByteArray PageName(int n) {
    return "pages/p" + QByteArray::number(n % kPages).rightJustified(4, '0') + ".htm";
}

// The sitemap, with the header object and the indented layout help compilers write.
inline QByteArray Sitemap() {
    QByteArray text;
    text.reserve(16 << 20);
    text += "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML>\n<HEAD>\n"
            "<meta name=\"GENERATOR\" content=\"Quillon benchmark\">\n</HEAD><BODY>\n"
            "<OBJECT type=\"text/site properties\">\n\t<param name=\"ImageType\" "
            "value=\"Folder\">\n</OBJECT>\n<UL>\n";
    int count = 0;
    auto item = [&](int depth, const QByteArray& name, bool heading) {
        const QByteArray indent(depth + 1, '\t');
        text += indent + "<LI> <OBJECT type=\"text/sitemap\">\n";
        text += indent + "\t<param name=\"Name\" value=\"" + name + "\">\n";
        text += indent + "\t<param name=\"Local\" value=\"" + PageName(count) + "#i" +
                QByteArray::number(count) + "\">\n";
        if (heading)
            text += indent + "\t<param name=\"ImageNumber\" value=\"1\">\n";
        text += indent + "\t</OBJECT>\n";
        ++count;
    };
    int subsection = 0;
    for (int a = 1; a <= 10; ++a) {
        item(0, "Part " + QByteArray::number(a), true);
        text += "\t<UL>\n";
        for (int b = 1; b <= 10; ++b) {
            const QByteArray ab = QByteArray::number(a) + "." + QByteArray::number(b);
            item(1, "Chapter " + ab, true);
            text += "\t\t<UL>\n";
            for (int c = 1; c <= 10; ++c) {
                const QByteArray abc = ab + "." + QByteArray::number(c);
                item(2, "Section " + abc, true);
                text += "\t\t\t<UL>\n";
                for (int d = 1; d <= 10; ++d, ++subsection) {
                    const QByteArray abcd = abc + "." + QByteArray::number(d);
                    item(3, "Subsection " + abcd + " &amp; more", true);
                    text += "\t\t\t\t<UL>\n";
                    const int topics = subsection < 8890 ? 9 : 8;
                    for (int e = 1; e <= topics; ++e)
                        item(4, "Topic " + abcd + "." + QByteArray::number(e), false);
                    text += "\t\t\t\t</UL>\n";
                }
                text += "\t\t\t</UL>\n";
            }
            text += "\t\t</UL>\n";
        }
        text += "\t</UL>\n";
    }
    text += "</UL>\n</BODY></HTML>\n";
    if (count != kItems)
        std::fprintf(stderr, "generated %d items, not %d\n", count, kItems);
    return text;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Writes the sources into folder and compiles folder/big.chm with chmcmd; reuses a book built
// before. Returns the book's path, or an empty string (with the reason on standard error).
inline QString Build(const QString& folder) {
    const QDir dir(folder);
    const QString book = dir.filePath("big.chm");
    if (QFile::exists(book))
        return book;
    if (!QDir().mkpath(dir.filePath("pages"))) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return {};
    }
    QByteArray project = "[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=big.chm\n"
                         "Contents file=big.hhc\nDefault topic=pages/p0000.htm\n"
                         "Display compile progress=No\nFull-text search=No\n"
                         "Title=A hundred thousand topics\n\n[FILES]\n";
    for (int n = 0; n < kPages; ++n) {
        const QByteArray name = PageName(n);
        if (!WriteFile(dir.filePath(QString::fromLatin1(name)),
                       "<html><head><title>Page " + QByteArray::number(n) +
                           "</title></head><body><h1>Page " + QByteArray::number(n) +
                           "</h1><p>Some text.</p></body></html>\n"))
            return {};
        project += name + "\n";
    }
    if (!WriteFile(dir.filePath("big.hhc"), Sitemap()) ||
        !WriteFile(dir.filePath("big.hhp"), project))
        return {};
    QProcess chmcmd;
    chmcmd.setWorkingDirectory(folder);
    chmcmd.setProcessChannelMode(QProcess::MergedChannels);
    chmcmd.start(QStringLiteral("/usr/bin/chmcmd"),
                 {QStringLiteral("--no-html-scan"), QStringLiteral("big.hhp")});
    if (!chmcmd.waitForFinished(600000) || chmcmd.exitCode() != 0 || !QFile::exists(book)) {
        std::fprintf(stderr, "chmcmd failed:\n%s\n", chmcmd.readAll().constData());
        return {};
    }
    return book;
}

// The book named on the command line, else the generated one (built on first use).
inline QString GivenOrBuilt(const QString& given) {
    return given.isEmpty() ? Build(QStringLiteral(QUILLON_BENCH_DATA "/bigbook")) : given;
}

} // namespace bigbook
