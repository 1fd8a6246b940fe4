#pragma once

#include "book/ChmBook.h"
#include "display/BookSource.h"

#include <memory>

// The application's one document: it owns the book of the file on show. The topic view reaches
// the book through it.
class CQuillonDoc : public IBookSource {
public:
    CQuillonDoc();
    ~CQuillonDoc() override;
    CQuillonDoc(const CQuillonDoc&) = delete;
    CQuillonDoc& operator=(const CQuillonDoc&) = delete;

    CChmBook* Book() override { return m_book.get(); }

    // The book of the file last opened; null after construction and after close.
    std::unique_ptr<CChmBook> m_book;
};
