#pragma once

#include "book/ChmBook.h"
#include "book/ContentsTree.h"

#include <QString>

#include <memory>
#include <thread>

class CContentsModel;
class QThread;

// A book opened ahead, on a worker thread, while the program starts its toolkit and its window:
// the archive's checks and open, the entry list, the system file and the contents parsed into a
// model of its own. The document then takes the book instead of opening it (Take), if it is for
// the same file and everything went well; in every other case it opens the book itself as usual,
// which gives the same result, failures and messages included.
//
// Only one thread at a time touches the book: the worker until it ends, then the thread that made
// this object, after joining the worker. The worker reports nothing to the user and never reaches
// the application's services: its running out of memory is only noted.
class CPreparedBook {
public:
    // Starts the worker on path, which reads the book's contents as reading says. Made on the
    // thread that will take the book.
    explicit CPreparedBook(const QString& path,
                           const ContentsReading& reading = ContentsReading::ForLargeBooks());
    // Waits for the worker; a book that was not taken is closed here.
    ~CPreparedBook();
    CPreparedBook(const CPreparedBook&) = delete;
    CPreparedBook& operator=(const CPreparedBook&) = delete;

    // Waits for the worker to end (Take waits too).
    void Wait() { Join(); }
    // Whether this open is of path (compared as absolute paths).
    bool IsFor(const QString& path) const;
    // Waits for the worker and hands its book over, moved onto contentsTree and itemListSlot
    // (which take over the items and item list) and with its style sheets copied to the temp
    // folder now, as the open would have. Null, and contentsTree and itemListSlot untouched, when
    // the open is not of path, has been taken already, failed, ran out of memory, or
    // contentsTree is not empty or has no item model to take the items.
    std::unique_ptr<CChmBook> Take(const QString& path, IContentsTree& contentsTree,
                                   std::unique_ptr<TocItemList>& itemListSlot);

private:
    void Work();
    void Join();

    const QString m_path; // absolute
    const ContentsReading m_reading;
    QThread* m_owner; // the thread the model goes back to
    // Written by the worker only, read by the owner only after joining it.
    std::unique_ptr<CContentsModel> m_model;
    std::unique_ptr<TocItemList> m_itemList;
    std::unique_ptr<CChmBook> m_book;
    bool m_opened = false;
    bool m_outOfMemory = false;
    std::thread m_worker;
};
