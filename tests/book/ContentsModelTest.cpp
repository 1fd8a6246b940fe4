/*
 * Tests CContentsModel both as a contents tree addressed by numeric handles and as a Qt item
 * model. Handles are handed out from 1 in the order items are added. Items enter the view side
 * only when Publish is called, which resets the model once for everything pending. ItemsPending
 * tells that a batch has started. Picture changes to published items are announced with
 * dataChanged. The last test fills the model and an in-memory tree from the same real book and
 * compares them handle by handle and through the index interface.
 */
#include "book/ChmBook.h"
#include "book/ContentsModel.h"
#include "book/MemoryContentsTree.h"
#include "support/TestServices.h"

#include <QAbstractItemModelTester>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The texts of the published children of parent, in order.
QStringList ChildTexts(const CContentsModel& model, const QModelIndex& parent = {}) {
    // Walks the visible rows under parent and collects each row's display text, so unpublished
    // items never appear.
    QStringList texts;
    for (int row = 0; row < model.rowCount(parent); ++row)
        texts << model.index(row, 0, parent).data().toString();
    return texts;
}

// A small tree: A (B (C), D), E.
struct SmallTree {
    // Members are initialised in declaration order, not in the order written here. b needs a and c
    // needs b, so the order of the declarations below must stay a, b, c, d, e.
    explicit SmallTree(CContentsModel& model)
        : a(model.AddItem("A", kTocRoot)), b(model.AddItem("B", a)), c(model.AddItem("C", b)),
          d(model.AddItem("D", a)), e(model.AddItem("E", kTocRoot)) {}
    TocItemHandle a, b, c, d, e;
};

} // namespace

TEST(ContentsModelTest, ItemsKeepTextParentDepthAndChildOrder) {
    CContentsModel model;
    const SmallTree t(model);
    ASSERT_EQ(model.Count(), 5);
    // Handles count up from 1 in the order of AddItem calls, across all parents.
    EXPECT_EQ((QList<TocItemHandle>{t.a, t.b, t.c, t.d, t.e}),
              (QList<TocItemHandle>{1, 2, 3, 4, 5}));
    EXPECT_EQ(model.Text(t.c), "C");
    EXPECT_EQ(model.Depth(t.a), 0);
    EXPECT_EQ(model.Depth(t.c), 2);
    EXPECT_EQ(model.Depth(t.d), 1);
    EXPECT_EQ(model.Parent(t.a), kTocRoot);
    EXPECT_EQ(model.Parent(t.d), t.a);
    // Items start with picture 0 and no path; a missing path reads as a null QByteArray.
    EXPECT_EQ(model.Picture(t.b), 0);
    EXPECT_FALSE(model.HasPath(t.b));
    EXPECT_TRUE(model.Path(t.b).isNull());

    model.Publish();
    // The tester checks every index, parent and row count it can reach, and aborts on the first
    // inconsistency.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(ChildTexts(model), (QStringList{"A", "E"}));
    const QModelIndex a = model.index(0, 0);
    EXPECT_EQ(ChildTexts(model, a), (QStringList{"B", "D"}));
    const QModelIndex b = model.index(0, 0, a);
    EXPECT_EQ(ChildTexts(model, b), (QStringList{"C"}));
    EXPECT_EQ(model.parent(model.index(0, 0, b)), b);
    EXPECT_EQ(model.parent(b), a);
    EXPECT_FALSE(model.parent(a).isValid());
    EXPECT_EQ(model.IndexOf(t.d), model.index(1, 0, a));
    EXPECT_EQ(CContentsModel::HandleOf(model.index(1, 0)), t.e);
    // The model has a single column, so column 1 and rows past the last sibling have no valid
    // index.
    EXPECT_FALSE(model.hasChildren(model.index(1, 0)));
    EXPECT_FALSE(model.index(2, 0).isValid());
    EXPECT_FALSE(model.index(0, 1).isValid());
}

TEST(ContentsModelTest, UnknownParentsAndHandlesAddAndChangeNothing) {
    CContentsModel model;
    const TocItemHandle a = model.AddItem("A", kTocRoot);
    // An unknown parent handle and the value 0 are refused with 0, and the count does not change.
    EXPECT_EQ(model.AddItem("orphan", 7), 0u);
    EXPECT_EQ(model.AddItem("zero", 0), 0u);
    EXPECT_EQ(model.Count(), 1);
    // Setters given unknown handles do nothing; in particular they do not touch item a.
    model.SetItemPath(9, "/x.htm");
    model.SetItemPicture(0, 4);
    EXPECT_EQ(model.Picture(a), 0);
    EXPECT_FALSE(model.HasPath(a));
    // Getters on an unknown handle return a null text, depth -1 and parent 0.
    EXPECT_EQ(model.Text(2), QString());
    EXPECT_EQ(model.Depth(2), -1);
    EXPECT_EQ(model.Parent(2), 0u);
    EXPECT_FALSE(model.IsItem(kTocRoot));
}

TEST(ContentsModelTest, PathsAreReplacedAndComparedIgnoringAsciiCase) {
    CContentsModel model;
    const TocItemHandle a = model.AddItem("A", kTocRoot);
    const TocItemHandle b = model.AddItem("B", kTocRoot);
    model.SetItemPath(a, "/first.htm");
    model.SetItemPath(b, "/Dir/Page.HTM");
    // A second SetItemPath replaces the first path.
    model.SetItemPath(a, "/second.htm");
    EXPECT_EQ(model.Path(a), "/second.htm");
    EXPECT_EQ(model.Path(b), "/Dir/Page.HTM");

    struct Case {
        const char* path;
        bool equal;
    };
    for (const Case& c : {Case{"/dir/page.htm", true}, Case{"/DIR/PAGE.HTM", true},
                          Case{"/dir/page.ht", false}, Case{"/dir/page.htmx", false},
                          Case{"/dir/pagE.htm", true}, Case{"", false}}) {
        // The length argument bounds the comparison. A shorter or longer string differs even when
        // one is a prefix of the other, and the empty string differs from a non-empty path.
        EXPECT_EQ(model.PathEqualsIgnoringCase(b, c.path, qsizetype(qstrlen(c.path))), c.equal)
            << c.path;
    }
    // Only ASCII letters fold: 0xC9 and 0xE9 stay different.
    model.SetItemPath(a, "/caf\xC9.htm");
    // 0xC9 and 0xE9 differ by 0x20 like an ASCII case pair, but only A to Z are folded. Each path
    // is 9 bytes long.
    EXPECT_FALSE(model.PathEqualsIgnoringCase(a, "/caf\xE9.htm", 9));
    EXPECT_TRUE(model.PathEqualsIgnoringCase(a, "/CAF\xC9.HTM", 9));

    // An empty path is a path; it differs from none.
    model.SetItemPath(b, QByteArray(""));
    EXPECT_TRUE(model.HasPath(b));
    EXPECT_FALSE(model.Path(b).isNull());
    EXPECT_TRUE(model.PathEqualsIgnoringCase(b, "", 0));
}

// Views learn of added items only when they are published, all at once.
TEST(ContentsModelTest, AddedItemsReachViewsWhenPublished) {
    CContentsModel model;
    int pending = 0;
    int resets = 0;
    QObject::connect(&model, &CContentsModel::ItemsPending, [&] { ++pending; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    const SmallTree t(model);
    // ItemsPending fired once for the five adds: once when the first unpublished item arrived.
    EXPECT_EQ(pending, 1);
    // Before Publish the view side shows no rows and no index for a new item.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.IndexOf(t.a).isValid());
    EXPECT_TRUE(model.HasUnpublished());

    model.Publish();
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(model.HasUnpublished());
    EXPECT_EQ(ChildTexts(model), (QStringList{"A", "E"}));
    // Publish with nothing pending emits no reset.
    model.Publish(); // nothing new: no reset
    EXPECT_EQ(resets, 1);

    // A later item under a published one waits for the next publication.
    const TocItemHandle f = model.AddItem("F", t.e);
    // The first add after a publication starts a new batch and fires ItemsPending again.
    EXPECT_EQ(pending, 2);
    // Adding under a published item shows nothing to views until the next Publish.
    EXPECT_EQ(model.rowCount(model.IndexOf(t.e)), 0);
    EXPECT_FALSE(model.IndexOf(f).isValid());
    model.Publish();
    EXPECT_EQ(ChildTexts(model, model.IndexOf(t.e)), (QStringList{"F"}));
    EXPECT_EQ(model.IndexOf(f).parent(), model.IndexOf(t.e));
}

TEST(ContentsModelTest, PictureChangesOfPublishedItemsAreAnnounced) {
    CContentsModel model;
    const SmallTree t(model);
    QList<QModelIndex> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         EXPECT_EQ(from, to);
                         changed << from;
                     });
    // The picture is still stored; it is only not announced while the item is unpublished, and it
    // shows up after Publish.
    model.SetItemPicture(t.b, 10); // not published yet: nothing to announce
    EXPECT_TRUE(changed.isEmpty());
    model.Publish();
    model.SetItemPicture(t.c, 1);
    // Setting the same value again emits nothing, so exactly one change is recorded.
    model.SetItemPicture(t.c, 1); // unchanged
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0], model.IndexOf(t.c));
    EXPECT_EQ(model.IndexOf(t.c).data(CContentsModel::PictureRole).toInt(), 1);
    EXPECT_EQ(model.IndexOf(t.b).data(CContentsModel::PictureRole).toInt(), 10);
}

TEST(ContentsModelTest, RemoveAllItemsEmptiesModelAndViews) {
    CContentsModel model;
    const SmallTree t(model);
    model.SetItemPath(t.c, "/c.htm");
    model.Publish();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    // Emptying resets the model once, forgets paths and pending items, and restarts handle
    // numbering.
    model.RemoveAllItems();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.IsItem(t.a));
    EXPECT_TRUE(model.Path(t.c).isNull());
    EXPECT_FALSE(model.HasUnpublished());

    // Filling again starts from handle 1.
    EXPECT_EQ(model.AddItem("again", kTocRoot), 1u);
    model.Publish();
    EXPECT_EQ(ChildTexts(model), QStringList{"again"});
}

// The model filled by the real book's sitemap holds exactly what the in-memory tree holds.
TEST(ContentsModelTest, LclContentsMatchTheInMemoryTree) {
    const QString lcl = QStringLiteral(QUILLON_LCL_CHM);
    if (!QFile::exists(lcl))
        GTEST_SKIP() << "lcl.chm not installed";
    CTestServices services;
    ASSERT_TRUE(services.IsValid());

    CMemoryContentsTree memory;
    std::unique_ptr<TocItemList> memoryItems;
    CContentsModel model;
    std::unique_ptr<TocItemList> modelItems;
    {
        // Two books open the same file: one fills the in-memory tree, the other fills the model.
        // Equal item lists show that both hand out the same handle for each item.
        CChmBook fromMemory(memory, memoryItems);
        CChmBook fromModel(model, modelItems);
        ASSERT_TRUE(fromMemory.Open(lcl));
        ASSERT_TRUE(fromModel.Open(lcl));
        ASSERT_TRUE(memoryItems && modelItems);
        ASSERT_EQ(memoryItems->size(), 3193u);
        ASSERT_EQ(*modelItems, *memoryItems);
        ASSERT_EQ(model.Count(), memory.Count());

        // Compares every field of every item against the in-memory tree, which serves as the
        // reference.
        for (const TocItemHandle item : *modelItems) {
            const CMemoryContentsTree::Item* expected = memory.GetItem(item);
            ASSERT_NE(expected, nullptr);
            ASSERT_EQ(model.Text(item), expected->text) << item;
            ASSERT_EQ(model.Path(item), expected->path) << item;
            ASSERT_EQ(model.HasPath(item), !expected->path.isNull()) << item;
            ASSERT_EQ(model.Picture(item), expected->picture) << item;
            ASSERT_EQ(model.Depth(item), expected->depth) << item;
            ASSERT_EQ(model.Parent(item), expected->parent) << item;
        }

        // The same tree through the item model interface.
        model.Publish();
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        int visited = 0;
        // A std::function lets the lambda call itself. At each level the model's rows must match
        // the reference tree's children in count, handle, parent and text.
        std::function<void(const QModelIndex&, TocItemHandle)> walk =
            [&](const QModelIndex& parent, TocItemHandle handle) {
                const std::vector<TocItemHandle>& children = memory.Children(handle);
                ASSERT_EQ(model.rowCount(parent), int(children.size())) << handle;
                for (int row = 0; row < int(children.size()); ++row) {
                    const QModelIndex index = model.index(row, 0, parent);
                    ASSERT_EQ(CContentsModel::HandleOf(index), children[size_t(row)]);
                    ASSERT_EQ(index.parent(), parent);
                    ASSERT_EQ(index.data().toString(), memory.GetItem(children[size_t(row)])->text);
                    ++visited;
                    walk(index, children[size_t(row)]);
                }
            };
        // Starts at the root with an invalid index; visited must reach every item.
        walk({}, kTocRoot);
        EXPECT_EQ(visited, 3193);
    }
    // Closing the book removed every item.
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.rowCount(), 0);
}
