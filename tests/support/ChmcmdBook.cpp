/*
 * Compiles a CHM book from in-memory sources by running chmcmd in a temporary folder. Build checks
 * the folder and the program, writes every source and the contents file after refusing names that
 * could leave the folder, then writes a project file listing the chosen options and every source.
 * It runs chmcmd on that project and accepts the result only if it finished, exited normally with
 * code 0 and left a non-empty book. Every failure returns an empty path and leaves the reason in
 * m_output.
 */
#include "support/ChmcmdBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// A relative path that stays inside the source folder.
bool IsSafeRelative(const QString& name) {
    // With the part checks below this refuses "/x", "a\b", "sub/../x", "a//b" and "a/", so no name
    // reaches outside the folder.
    if (name.isEmpty() || name.startsWith('/') || name.contains('\\'))
        return false;
    for (const QString& part : name.split('/'))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

} // namespace

bool CChmcmdBook::Available() {
    return QFileInfo(QStringLiteral(QUILLON_CHMCMD)).isExecutable();
}

void CChmcmdBook::AddNumberedPages(const QString& folder, int count) {
    for (int i = 0; i < count; ++i) {
        // Zero-padded to four digits (7 becomes "0007") so the map's key order matches numeric
        // order up to 9999 pages; repeating a folder overwrites the same keys.
        const QString number = QString::number(i).rightJustified(4, '0');
        files[folder + "/page-" + number + ".htm"] =
            "<html><head><title>Page " + number.toLatin1() + "</title></head><body>page " +
            number.toLatin1() + "</body></html>";
    }
}

QString CChmcmdBook::Build() {
    m_output.clear();
    if (!m_dir.isValid()) {
        m_output = QStringLiteral("no temporary folder");
        return {};
    }
    if (!Available()) {
        m_output = QStringLiteral("chmcmd not found at " QUILLON_CHMCMD);
        return {};
    }
    const QDir dir(m_dir.path());
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (!IsSafeRelative(it.key())) {
            m_output = "unsafe source name: " + it.key();
            return {};
        }
        const QString path = dir.filePath(it.key());
        // Parent folders, such as "sub" for "sub/a.htm", are created before the file is written.
        if (!QDir().mkpath(QFileInfo(path).path()) || !WriteFile(path, it.value())) {
            m_output = "cannot write " + path;
            return {};
        }
    }
    const bool hasContents = !contents.isEmpty();
    if (hasContents &&
        (!IsSafeRelative(contentsName) || !WriteFile(dir.filePath(contentsName), contents))) {
        m_output = "cannot write the contents file " + contentsName;
        return {};
    }

    const QString bookName = QStringLiteral("book.chm");
    QByteArray project = "[OPTIONS]\n"
                         "Compatibility=1.1 or later\n"
                         "Compiled file=" +
                         bookName.toLatin1() + "\n";
    if (hasContents)
        project += "Contents file=" + contentsName.toUtf8() + "\n";
    if (!defaultTopic.isEmpty())
        project += "Default topic=" + defaultTopic + "\n";
    project += "Display compile progress=No\n";
    project += QByteArray("Full-text search=") + (fullTextSearch ? "Yes" : "No") + "\n";
    // Written in hex without padding: lcid 0x409 gives "Language=0x409".
    if (lcid)
        project += "Language=0x" + QByteArray::number(lcid, 16) + "\n";
    if (!title.isEmpty())
        project += "Title=" + title + "\n";
    project += "\n[FILES]\n";
    // Sources are listed in the map's key order.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        project += it.key().toUtf8() + "\n";
    if (!WriteFile(dir.filePath("book.hhp"), project)) {
        m_output = QStringLiteral("cannot write the project file");
        return {};
    }

    const QString bookPath = dir.filePath(bookName);
    // Removing an earlier book makes the size check below reflect this run only.
    QFile::remove(bookPath);
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QUILLON_CHMCMD),
                  {htmlScan ? QStringLiteral("--html-scan") : QStringLiteral("--no-html-scan"),
                   QStringLiteral("book.hhp")});
    // Waits at most three minutes; output is read even after a timeout so the partial log is kept.
    const bool finished = process.waitForFinished(180000);
    m_output = QString::fromLocal8Bit(process.readAll());
    if (!finished) {
        // Killing and waiting again keeps the process from outliving this call.
        process.kill();
        process.waitForFinished();
        m_output += "\nchmcmd did not finish";
        return {};
    }
    // A crash counts as failure whatever exit code it leaves.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_output += QStringLiteral("\nchmcmd exit code %1").arg(process.exitCode());
        return {};
    }
    if (QFileInfo(bookPath).size() <= 0) {
        m_output += "\nchmcmd wrote no " + bookName;
        return {};
    }
    return bookPath;
}
