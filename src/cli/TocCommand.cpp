#include "cli/CliBook.h"
#include "cli/Commands.h"

int RunToc(const QStringList& args) {
    CCliBook opened;
    if (const int code = opened.Open(args[0]); code != kExitOk)
        return code;
    // A book whose contents are missing or could not be parsed has no contents to show.
    if (!opened.Book().m_hasContents || !opened.Items())
        return kExitOk;
    for (const TocItemHandle handle : *opened.Items()) {
        const CMemoryContentsTree::Item* item = opened.Tree().GetItem(handle);
        if (!item)
            continue;
        WriteRecord(stdout, {QString::number(item->depth), QString::number(item->picture),
                             item->text, opened.Text(item->path)});
    }
    return kExitOk;
}
