#pragma once

#include "book/ChmBook.h"
#include "book/ContentsModel.h"

#include <QString>

#include <memory>

// A book opened for one command, with the contents tree it fills (no view ever shows it).
class CCliBook {
public:
    CCliBook();
    ~CCliBook();
    CCliBook(const CCliBook&) = delete;
    CCliBook& operator=(const CCliBook&) = delete;

    // Opens the book. On failure prints "Error while loading : PATH" (or "Out of memory") to
    // standard error and returns the exit code to end with; kExitOk when the book is open.
    int Open(const QString& path);

    CChmBook& Book() { return *m_book; }
    const CContentsModel& Tree() const { return m_tree; }
    // The contents items in contents order; null when the book made no list.
    const TocItemList* Items() const { return m_items.get(); }
    // 8-bit book text as the book's code page reads it.
    QString Text(const QByteArray& bytes) const { return m_book->CodePage().ToWide(bytes); }
    // An entry's path as the archive stores it: UTF-8, else the book's code page.
    QString Name(const QByteArray& path) const { return m_book->EntryName(path); }

private:
    // The book refers to the tree and the slot, so they are declared first and outlive it.
    CContentsModel m_tree;
    std::unique_ptr<TocItemList> m_items;
    std::unique_ptr<CChmBook> m_book;
};

// Prints "Error while loading : PATH" to standard error.
void ReportLoadError(const QString& path);
