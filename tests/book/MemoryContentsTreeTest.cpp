// The in-memory contents tree that the command-line tool and the parser tests use.
#include "book/MemoryContentsTree.h"
#include "support/FailingContentsTree.h"

#include <gtest/gtest.h>

namespace {

// Builds A and B under the root, A1 and A2 under A, and A1x under A1. Children come back in the
// order they were added, and depth counts levels below the root, so B is 0, A2 is 1 and A1x is 2.
// A new item has picture 0 and a null path until one is set.
TEST(MemoryContentsTreeTest, KeepsItemsChildrenInOrderAndDepths) {
    CMemoryContentsTree tree;
    const TocItemHandle a = tree.AddItem("A", kTocRoot);
    const TocItemHandle b = tree.AddItem("B", kTocRoot);
    const TocItemHandle a1 = tree.AddItem("A1", a);
    const TocItemHandle a2 = tree.AddItem("A2", a);
    const TocItemHandle a1x = tree.AddItem("A1x", a1);
    // 0 is the handle AddItem returns when it refuses, so a real item must never get it.
    ASSERT_NE(a, 0u);
    EXPECT_EQ(tree.Count(), 5);
    EXPECT_EQ(tree.Children(kTocRoot), (std::vector<TocItemHandle>{a, b}));
    EXPECT_EQ(tree.Children(a), (std::vector<TocItemHandle>{a1, a2}));
    EXPECT_TRUE(tree.Children(b).empty());
    EXPECT_EQ(tree.Depth(b), 0);
    EXPECT_EQ(tree.Depth(a2), 1);
    EXPECT_EQ(tree.Depth(a1x), 2);
    EXPECT_EQ(tree.GetItem(a1x)->parent, a1);
    EXPECT_EQ(tree.GetItem(a1x)->text, "A1x");
    EXPECT_EQ(tree.GetItem(a1x)->picture, 0);
    EXPECT_TRUE(tree.GetItem(a1x)->path.isNull());
}

TEST(MemoryContentsTreeTest, PathAndPictureSetAndReplaced) {
    CMemoryContentsTree tree;
    const TocItemHandle a = tree.AddItem("A", kTocRoot);
    // The second SetItemPath replaces the first path; it does not add to it.
    tree.SetItemPath(a, "/one.html");
    tree.SetItemPath(a, "/two.html");
    tree.SetItemPicture(a, 7);
    EXPECT_EQ(tree.GetItem(a)->path, "/two.html");
    EXPECT_EQ(tree.GetItem(a)->picture, 7);
    // Unknown handles are ignored.
    tree.SetItemPath(0, "/x");
    tree.SetItemPicture(99, 1);
    EXPECT_EQ(tree.Count(), 1);
}

TEST(MemoryContentsTreeTest, UnknownHandlesAndParents) {
    CMemoryContentsTree tree;
    // Parent 5 does not exist, so AddItem refuses with 0 and adds nothing. The root handle itself
    // is not an item, so GetItem of it gives null, and Depth of an unknown handle is -1.
    EXPECT_EQ(tree.AddItem("orphan", 5), 0u);
    EXPECT_EQ(tree.GetItem(0), nullptr);
    EXPECT_EQ(tree.GetItem(kTocRoot), nullptr);
    EXPECT_EQ(tree.GetItem(1), nullptr);
    EXPECT_EQ(tree.Depth(1), -1);
    EXPECT_TRUE(tree.Children(3).empty());
    EXPECT_EQ(tree.Count(), 0);
}

TEST(MemoryContentsTreeTest, RemoveAllItemsEmptiesTheTree) {
    CMemoryContentsTree tree;
    const TocItemHandle a = tree.AddItem("A", kTocRoot);
    tree.AddItem("A1", a);
    // After RemoveAllItems, the root has no children and the old handle of A finds nothing.
    tree.RemoveAllItems();
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_TRUE(tree.Children(kTocRoot).empty());
    EXPECT_EQ(tree.GetItem(a), nullptr);
}

// The double the parser tests use to run out of memory in the middle of a sitemap.
TEST(FailingContentsTreeTest, AddItemFailsAfterTheGivenCount) {
    CMemoryContentsTree tree;
    // The wrapper passes the first two AddItem calls through to the real tree. The third returns 0
    // and adds nothing, so the tree keeps 2 items. FailAfter(-1) lifts the limit, and adding
    // succeeds again.
    CFailingContentsTree failing(tree, 2);
    EXPECT_NE(failing.AddItem("A", kTocRoot), 0u);
    EXPECT_NE(failing.AddItem("B", kTocRoot), 0u);
    EXPECT_EQ(failing.AddItem("C", kTocRoot), 0u);
    EXPECT_EQ(tree.Count(), 2);
    failing.FailAfter(-1);
    EXPECT_NE(failing.AddItem("C", kTocRoot), 0u);
}

} // namespace
