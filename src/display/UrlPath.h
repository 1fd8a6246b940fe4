#pragma once

#include <QChar>
#include <QString>

// Splits a path written with a chosen separator into root, directory, name and extension. The
// parts are cut from the path with its ASCII letters in upper case (no other letter changes);
// lookups of entries ignore ASCII case anyway.
class CUrlPath {
public:
    CUrlPath(QString text, QChar separator);
    CUrlPath(const CUrlPath&) = delete;
    CUrlPath& operator=(const CUrlPath&) = delete;

    // Root followed by directory ("/HTML/" for an archive path).
    QString GetDirectory() const { return m_strRoot + m_strDirectory; }
    // Name followed by extension ("PAGE.HTM").
    QString GetFileName() const { return m_strName + m_strExtension; }

    const QString& GetRoot() const { return m_strRoot; }
    const QString& GetName() const { return m_strName; }
    const QString& GetExtension() const { return m_strExtension; }
    const QString& GetUpperPath() const { return m_strUpperPath; }

private:
    void Parse(QString text);
    void SplitName(const QString& last);

    const QChar m_chSep;
    const QString m_strSep;    // the separator as text
    const QString m_strSepSep; // doubled, to clean up the directory
    QString m_strRoot;
    QString m_strDirectory;
    QString m_strName;
    QString m_strExtension;
    QString m_strUpperPath;
};

// Folds "/../" with the segment in front of it and removes "./"; only "/" is a separator here.
QString NormalisePath(const QString& path);
// Occurrences of separator plus one; an empty text has one empty segment.
int CountSegments(const QString& text, QChar separator);
// Segment index (from 0) of text; segments past the last one, and negative indexes, are empty.
QString GetSegment(const QString& text, QChar separator, int index);
