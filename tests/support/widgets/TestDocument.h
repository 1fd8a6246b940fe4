#pragma once

#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "display/BookSource.h"
#include "support/ChmWriter.h"

#include <QTemporaryDir>

#include <memory>

// The topic view's document in tests: it owns a book opened on an in-memory contents tree, from a
// file or from a book written with CChmWriter into a folder of its own (not the temp folder, whose
// contents the tests check). Stands in for the application's document, so display tests need
// nothing of app/.
class CTestDocument final : public IBookSource {
public:
    CChmBook* Book() override { return m_book.get(); }

    bool Open(CChmWriter& writer) {
        if (!m_bookDir.isValid())
            return false;
        const QString path = m_bookDir.filePath("book.chm");
        return writer.WriteTo(path) && OpenFile(path);
    }
    bool OpenFile(const QString& path) {
        m_book = std::make_unique<CChmBook>(m_tree, m_itemList);
        return m_book->Open(path);
    }

private:
    QTemporaryDir m_bookDir;

public:
    CMemoryContentsTree m_tree;
    std::unique_ptr<TocItemList> m_itemList;
    // Declared after the tree: the book removes its items from the tree when it goes.
    std::unique_ptr<CChmBook> m_book;
};
