#pragma once

class CChmBook;

// What the topic view needs of its document: the book that is open. The document lives above
// display/, so it implements this and the view never includes it.
class IBookSource {
public:
    virtual ~IBookSource() = default;
    // The open book, or null when there is none.
    virtual CChmBook* Book() = 0;
};
