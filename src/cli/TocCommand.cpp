#include "cli/CliBook.h"
#include "cli/Commands.h"

int RunToc(const QStringList& args) {
    CCliBook opened;
    if (const int code = opened.Open(args[0]); code != kExitOk)
        return code;
    // A book whose contents are missing or could not be parsed has no contents to show.
    if (!opened.Book().m_hasContents || !opened.Items())
        return kExitOk;
    const CContentsModel& tree = opened.Tree();
    for (const TocItemHandle handle : *opened.Items()) {
        if (!tree.IsItem(handle))
            continue;
        WriteRecord(stdout, {QString::number(tree.Depth(handle)),
                             QString::number(tree.Picture(handle)), tree.Text(handle),
                             opened.Text(tree.Path(handle))});
    }
    return kExitOk;
}
