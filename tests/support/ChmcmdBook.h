#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// Compiles a real CHM book at test time with Free Pascal's chmcmd (QUILLON_CHMCMD): content is
// LZX-compressed, the directory and the system file are chmcmd's own, and with full-text search on
// the book carries "/$FIftiMain" and its companions. The sources and the book live in a temporary
// folder that goes away with this object.
//
//     CChmcmdBook book;
//     book.files["index.htm"] = "<html><body>hello</body></html>";
//     book.files["sub/a.htm"] = "...";
//     book.contents = "<UL><LI><OBJECT type=\"text/sitemap\">...</OBJECT></UL>";
//     book.fullTextSearch = true;
//     const QString path = book.Build();
//     ASSERT_FALSE(path.isEmpty()) << book.Output().toStdString();
//
// Enough files (a few hundred; see AddNumberedPages) make chmcmd write more than one listing
// chunk, and with it its directory header that names listing chunk 1 as the first.
class CChmcmdBook {
public:
    // Source files by relative path with forward slashes ("sub/a.htm"), all listed in the
    // project in this map's order.
    QMap<QString, QByteArray> files;
    // The contents sitemap's bytes; empty: the book has no contents file.
    QByteArray contents;
    QString contentsName = QStringLiteral("toc.hhc");
    QByteArray title;        // empty: no title option
    QByteArray defaultTopic; // empty: no default topic option
    bool fullTextSearch = false;
    uint32_t lcid = 0;     // non-zero: the project's Language, stored in the code 4 record
    bool htmlScan = false; // let chmcmd scan pages for files they link to

    // True when the chmcmd program is present.
    static bool Available();

    // Adds count small pages "<folder>/page-NNNN.htm" whose text names their number.
    void AddNumberedPages(const QString& folder, int count);

    // Writes the sources and the project and runs chmcmd (no shell). Returns the .chm path, or an
    // empty string when anything failed; Output() then says why.
    QString Build();
    // chmcmd's standard output and error of the last Build(), or the reason it did not run.
    const QString& Output() const { return m_output; }
    // The folder holding the sources and the book.
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_output;
};
