#pragma once

#include "book/ChmBook.h"
#include "book/PreparedBook.h"
#include "display/BookSource.h"
#include "platform/DocumentFramework.h"

#include <memory>

// The application's one document: it owns the book of the file on show and ties opening and
// closing a file to the frame and its views. The topic view reaches the book through it.
class CQuillonDoc : public CDocument, public IBookSource {
public:
    CQuillonDoc();
    ~CQuillonDoc() override;
    CQuillonDoc(const CQuillonDoc&) = delete;
    CQuillonDoc& operator=(const CQuillonDoc&) = delete;

    CChmBook* Book() override { return m_book.get(); }

    // Opens the book at path, resets the frame and the views for it and shows its default topic.
    // True when the book was opened.
    bool LoadBook(const QString& path);
    // Releases the book and the page on show.
    void UnloadBook();

    // A book opened ahead (the one named on the command line), taken by the next LoadBook when it
    // is of the same file and went well; that LoadBook drops it either way.
    void SetPreparedBook(std::unique_ptr<CPreparedBook> prepared) {
        m_preparedBook = std::move(prepared);
    }
    bool HasPreparedBook() const { return m_preparedBook != nullptr; }

    // The framework's open and close run the two above.
    bool OnOpenDocument(const QString& path) override { return LoadBook(path); }
    void OnCloseDocument() override { UnloadBook(); }

    // The book of the file last opened; null after construction and after close. A book whose
    // open failed stays here, without an archive, until the next open or the close.
    std::unique_ptr<CChmBook> m_book;

private:
    std::unique_ptr<CPreparedBook> m_preparedBook;
};
