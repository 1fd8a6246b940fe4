/*
 * Tests the search dialog against in-memory full-text indexes built from a small fruit topic set,
 * and against real CHM books where those are installed. Each test builds a dialog whose index
 * objects stay reachable through m_objects, so a test can hide an object or damage one after
 * construction. Once the dialog is shown or OnInitDialog runs, the index is open, and List Topics,
 * Display, double-click and Enter can be driven through the real widgets. Checks cover the listed
 * titles and URLs, the found count, button states, the message boxes caught by the recorder, and
 * the fields a frame would keep between dialogs.
 */
#include "app/SearchDlg.h"
#include "book/ChmBook.h"
#include "book/MemoryContentsTree.h"
#include "platform/CodePage.h"
#include "search/TopicOrder.h"
#include "support/ChmcmdBook.h"
#include "support/FtsIndexWriter.h"
#include "support/QtPrinters.h"
#include "support/TestServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exact message box texts; each test compares them with what the CMessageBoxRecorder fixture
// member caught, so a change in wording shows up here.
const QString kCannotSearch = QStringLiteral("This CHM file can not be searched !");
const QString kSearchError = QStringLiteral("Error while searching !");
const QString kNotSelected = QStringLiteral("Not selected");

// The dialog with the input panel requests recorded instead of sent.
class CTestSearchDlg final : public CSearchDlg {
public:
    using CSearchDlg::CSearchDlg;
    // One entry per SetInputPanel call, in call order: true when the dialog asked to raise the
    // panel, false when it asked to lower it.
    std::vector<bool> panelRequests;

protected:
    // Overriding keeps the tests from reaching the platform input panel while still showing when
    // the dialog wants it.
    void SetInputPanel(bool raise) override { panelRequests.push_back(raise); }
};

// Builds one index word with an occurrence in each listed topic; every occurrence gets the same
// fixed {1, 2} pair, which no test here depends on.
FtsWord Word(const QByteArray& text, std::vector<uint64_t> topics, bool title = false) {
    FtsWord word;
    word.word = text;
    word.title = title;
    for (uint64_t topic : topics)
        word.topics.push_back(FtsOccurrence{topic, {1, 2}});
    return word;
}

// Titles whose sorted order differs from both the topic order and the URL order, with titles
// that differ only in case and two topics that share one title.
std::map<uint64_t, FtsTopic> Fruit() {
    // Keys are the topic numbers that FruitWords refers to, each with a title and URL. In the
    // listing test, "fruit" must come out as Apple, apple, Banana, banana, cherry, Same (x.htm),
    // Same (y.htm): titles that differ only in case keep the capitalised one first, and equal
    // titles fall back to URL order.
    return {
        {1, {"cherry", false, "a.htm"}}, {2, {"Banana", false, "z.htm"}},
        {3, {"apple", false, "m.htm"}},  {4, {"Apple", false, "q.htm"}},
        {5, {"banana", false, "b.htm"}}, {6, {"Same", false, "y.htm"}},
        {7, {"Same", false, "x.htm"}},   {8, {"Durian", false, "d.htm"}},
        {9, {"Elder", false, "e.htm"}},
    };
}

// "orchard" appears twice: once flagged as a title word for topic 3 and once as a body word for
// topics 1 and 2. That is why a titles-only search lists just apple, while a similar-words search
// on "orch" also reaches cherry and Banana, and reaches Elder through "orchid".
std::vector<FtsWord> FruitWords() {
    return {
        Word("fruit", {1, 2, 3, 4, 5, 6, 7}),
        Word("gamma", {8, 9}),
        Word("orchard", {3}, true),
        Word("orchard", {1, 2}),
        Word("orchid", {9}),
        Word("sweet", {2, 4}),
    };
}

// Two levels, so that a word sorting after every word of the index has no leaf.
FtsIndex FruitIndex() {
    FtsIndexOptions options;
    // With a single level, a word sorting past every entry would still land on the only leaf; two
    // levels make such a word fall outside every leaf.
    // AWordAfterEveryWordOfTheIndexFindsNothingWithoutError covers this.
    options.minDepth = 2;
    return BuildFtsIndex(FruitWords(), Fruit(), options);
}

// Reads the list from top to bottom, so the result shows the dialog's sort and not the order in
// which items were added.
QStringList Titles(const CSearchDlg& dlg) {
    QStringList titles;
    for (int i = 0; i < dlg.m_listTopics->count(); ++i)
        titles << dlg.m_listTopics->item(i)->text();
    return titles;
}

// The URL of each entry is kept under Qt::UserRole. Tests pair this with Titles to see which topic
// ended up on each row.
QStringList Urls(const CSearchDlg& dlg) {
    QStringList urls;
    for (int i = 0; i < dlg.m_listTopics->count(); ++i)
        urls << dlg.m_listTopics->item(i)->data(Qt::UserRole).toString();
    return urls;
}

// A missing control or one of another type records a non-fatal failure naming the id, and the null
// pointer is returned.
template <class T> T* ControlOf(const CSearchDlg& dlg, int id) {
    T* control = qobject_cast<T*>(dlg.Control(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

class SearchDlgTest : public ::testing::Test {
protected:
    // The dialog takes ownership of the index objects. m_objects is only a view into them and
    // stays valid only while the returned dialog lives.
    std::unique_ptr<CTestSearchDlg> MakeDialog(const FtsIndex& index) {
        auto objects = std::make_unique<CMemoryIndexObjects>(index);
        m_objects = objects.get();
        return std::make_unique<CTestSearchDlg>(std::move(objects), m_codePage);
    }
    std::unique_ptr<CTestSearchDlg> MakeFruitDialog() { return MakeDialog(FruitIndex()); }
    // The root node then claims more free space than it holds: every search fails.
    void DamageRoot() {
        // Works on the Main object that the dialog already holds, so a search that runs after this
        // call sees the damage without the dialog being rebuilt.
        QByteArray& main = m_objects->objects[int(EIndexObject::Main)];
        // The offset comes from a second build of the same words, topics and options, not from the
        // object being changed.
        const int root = int(FruitIndex().rootOffset);
        main[root] = char(0xFF);
        main[root + 1] = char(0xFF);
    }

    QLineEdit* WordBox(const CSearchDlg& dlg) { return ControlOf<QLineEdit>(dlg, kIdcWord); }
    QPushButton* Button(const CSearchDlg& dlg, int id) { return ControlOf<QPushButton>(dlg, id); }
    QCheckBox* Check(const CSearchDlg& dlg, int id) { return ControlOf<QCheckBox>(dlg, id); }
    QString Count(const CSearchDlg& dlg) { return ControlOf<QLabel>(dlg, kIdcFoundCount)->text(); }

    // Types the word and presses List Topics, as the user does.
    void List(CSearchDlg& dlg, const QString& word, bool similar = false, bool titles = false) {
        // Sets the widgets and not the dialog's members. The click then has to read the word and
        // both options back from the controls, which is what TheOptionsChooseTheSearch checks
        // through m_bSimilarWords and m_bTitlesOnly.
        WordBox(dlg)->setText(word);
        Check(dlg, kIdcSimilarWords)->setChecked(similar);
        Check(dlg, kIdcTitlesOnly)->setChecked(titles);
        Button(dlg, kIdcListTopics)->click();
    }

    // Code page handed to every dialog the fixture builds.
    CCodePage m_codePage;
    CMemoryIndexObjects* m_objects = nullptr;
    // Catches message boxes for the whole test. Loops that build several dialogs clear it at the
    // start of each round.
    CMessageBoxRecorder m_boxes;
};

// ---------------------------------------------------------------- controls and start

TEST_F(SearchDlgTest, ControlsTextsAndStatesBeforeTheIndexOpens) {
    // The dialog is neither shown nor initialised here, so this checks the state the constructor
    // alone sets up.
    auto dlg = MakeFruitDialog();
    EXPECT_EQ(dlg->windowTitle(), "Search");
    EXPECT_EQ(Count(*dlg), "0");
    EXPECT_EQ(dlg->m_strFoundCount, "0");
    EXPECT_EQ(Button(*dlg, kIdcDisplay)->text(), "Display");
    EXPECT_EQ(Button(*dlg, kIdcListTopics)->text(), "List Topics");
    EXPECT_FALSE(Button(*dlg, kIdcDisplay)->isEnabled());
    EXPECT_FALSE(Button(*dlg, kIdcListTopics)->isEnabled());
    EXPECT_EQ(Check(*dlg, kIdcTitlesOnly)->text(), "Titles only");
    EXPECT_EQ(Check(*dlg, kIdcSimilarWords)->text(), "Similar words");
    EXPECT_EQ(WordBox(*dlg)->maxLength(), 90);
    // Sorting is left to the list widget, so results show up ordered no matter what order the
    // index returns them in.
    EXPECT_TRUE(dlg->m_listTopics->isSortingEnabled());
    EXPECT_EQ(dlg->m_listTopics, dlg->Control(kIdcTopicList));
    EXPECT_EQ(dlg->m_listTopics->property("controlId").toInt(), kIdcTopicList);
    // Before any search the list counts as released and no topic is chosen. Later tests watch
    // these two flags change.
    EXPECT_TRUE(dlg->m_bListReleased);
    EXPECT_FALSE(dlg->m_bTopicChosen);

    QStringList labels, groups;
    for (QLabel* label : dlg->findChildren<QLabel*>())
        labels << label->text();
    for (QGroupBox* group : dlg->findChildren<QGroupBox*>())
        groups << group->title();
    EXPECT_TRUE(labels.contains("Found : "));
    EXPECT_EQ(groups, (QStringList{"Type in the keyword to find:", "Select Topic to display:"}));

    // No default button (Enter belongs to the control holding the focus).
    for (QPushButton* button : dlg->findChildren<QPushButton*>()) {
        // A default button would take Enter away from the word box and the list, and
        // EnterListsFromTheWordBoxAndDisplaysFromTheList depends on those widgets getting it.
        EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    }

    // Tab order of the template, through the focusable controls.
    QStringList order;
    // Starts from Display and walks the focus chain. Object names are the control ids as text, and
    // only widgets that take Tab focus are counted.
    QWidget* widget = dlg->Control(kIdcDisplay);
    // The 100-step cap ends the loop even if the chain holds fewer than six tab stops, since the
    // chain goes round in a circle.
    for (int step = 0; step < 100 && order.size() < 6; ++step) {
        if (widget->focusPolicy() & Qt::TabFocus)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(order, (QStringList{"1000", "1006", "1007", "1003", "1008", "1004"}));
}

TEST_F(SearchDlgTest, ListTopicsIsEnabledOnceTheIndexOpened) {
    auto dlg = MakeFruitDialog();
    // Set before show, to check that initialisation copies the members into the check boxes.
    dlg->m_bSimilarWords = true;
    dlg->show();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(Button(*dlg, kIdcListTopics)->isEnabled());
    EXPECT_FALSE(Button(*dlg, kIdcDisplay)->isEnabled());
    EXPECT_TRUE(Check(*dlg, kIdcSimilarWords)->isChecked()); // members went into the controls
    EXPECT_FALSE(Check(*dlg, kIdcTitlesOnly)->isChecked());
    EXPECT_EQ(WordBox(*dlg)->text(), "");
    EXPECT_EQ(dlg->m_listTopics->count(), 0);
    // Opening the index resolves the index objects 5 times in this setup. The count must stay the
    // same after a hide and a second show.
    EXPECT_EQ(m_objects->resolveCalls, 5);
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
    // Initialisation runs once, however often the dialog is shown.
    dlg->hide();
    dlg->show();
    EXPECT_EQ(m_objects->resolveCalls, 5);
}

TEST_F(SearchDlgTest, AnIndexThatCannotBeOpenedLeavesListTopicsDisabled) {
    // Takes away one index object at a time after construction, so each round covers opening with
    // a different part of the index missing.
    for (int missing = 0; missing < kIndexObjectCount; ++missing) {
        SCOPED_TRACE(IndexObjectPath(EIndexObject(missing)));
        m_boxes.Clear();
        auto dlg = MakeFruitDialog();
        m_objects->present[missing] = false;
        // With a remembered word, a successful open would start a search right away. The empty
        // list and the single box show that no search was tried.
        dlg->m_strLastWord = QStringLiteral("fruit"); // no search without an index
        dlg->show();
        EXPECT_EQ(m_boxes.Texts(), QStringList{kCannotSearch});
        EXPECT_TRUE(dlg->isVisible()); // the user can only close it
        EXPECT_FALSE(Button(*dlg, kIdcListTopics)->isEnabled());
        EXPECT_FALSE(Button(*dlg, kIdcDisplay)->isEnabled());
        EXPECT_EQ(dlg->m_listTopics->count(), 0);
    }
    // A scale other than 2 is no index either.
    m_boxes.Clear();
    // Every object is present here and only countScale differs, so the open fails on the scale
    // check and not on a missing object.
    FtsIndexOptions options;
    options.countScale = 3;
    auto dlg = MakeDialog(BuildFtsIndex(FruitWords(), Fruit(), options));
    dlg->OnInitDialog();
    EXPECT_EQ(m_boxes.Texts(), QStringList{kCannotSearch});
    EXPECT_FALSE(Button(*dlg, kIdcListTopics)->isEnabled());
}

// ---------------------------------------------------------------- List Topics

TEST_F(SearchDlgTest, ResultsAreListedSortedWithTheirUrlsAndCounted) {
    auto dlg = MakeFruitDialog();
    dlg->OnInitDialog();
    // "fruit" is in topics 1 to 7, so all seven are listed. Durian and Elder, which only have
    // "gamma" and "orchid", stay out.
    List(*dlg, "fruit");
    EXPECT_EQ(Titles(*dlg),
              (QStringList{"Apple", "apple", "Banana", "banana", "cherry", "Same", "Same"}));
    EXPECT_EQ(Urls(*dlg),
              (QStringList{"q.htm", "m.htm", "z.htm", "b.htm", "a.htm", "x.htm", "y.htm"}));
    EXPECT_EQ(Count(*dlg), "7");
    EXPECT_EQ(dlg->m_strFoundCount, "7");
    EXPECT_EQ(dlg->m_strWord, "fruit");
    EXPECT_TRUE(Button(*dlg, kIdcDisplay)->isEnabled());
    EXPECT_FALSE(dlg->m_bListReleased);
    EXPECT_TRUE(dlg->m_listTopics->selectedItems().isEmpty());
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(SearchDlgTest, TheOptionsChooseTheSearch) {
    struct Case {
        const char* word;
        bool similar, titles;
        QStringList titlesListed;
    };
    // Each case gets a fresh dialog, so no list or option carries over from the case before.
    const Case cases[] = {
        {"orchid", false, false, {"Elder"}},
        {"orchard", false, true, {"apple"}},
        {"orch", true, false, {"apple", "Banana", "cherry", "Elder"}},
        {"orch", true, true, {"apple"}},
        {"orch", false, false, {}},  // not a word of its own
        {"orchid", false, true, {}}, // only in topic text
        {"sweet", false, false, {"Apple", "Banana"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.word << " similar " << c.similar << " titles " << c.titles);
        auto dlg = MakeFruitDialog();
        dlg->OnInitDialog();
        List(*dlg, c.word, c.similar, c.titles);
        EXPECT_EQ(Titles(*dlg), c.titlesListed);
        EXPECT_EQ(dlg->m_bSimilarWords, c.similar);
        EXPECT_EQ(dlg->m_bTitlesOnly, c.titles);
        EXPECT_EQ(Count(*dlg), QString::number(c.titlesListed.size()));
        EXPECT_EQ(Button(*dlg, kIdcDisplay)->isEnabled(), !c.titlesListed.isEmpty());
        EXPECT_TRUE(m_boxes.Texts().isEmpty());
    }
}

TEST_F(SearchDlgTest, ASearchWithoutMatchEmptiesTheListAndDisablesDisplay) {
    // An absent word, an empty word, and two words. Each must clear a list that was full before,
    // without showing a box.
    for (const QString& word : {QStringLiteral("fig"), QString(), QStringLiteral("fruit basket")}) {
        SCOPED_TRACE(word.toStdString());
        auto dlg = MakeFruitDialog();
        dlg->show();
        List(*dlg, "fruit");
        ASSERT_TRUE(Button(*dlg, kIdcDisplay)->isEnabled());
        List(*dlg, word);
        EXPECT_EQ(dlg->m_listTopics->count(), 0);
        EXPECT_EQ(Count(*dlg), "0");
        EXPECT_FALSE(Button(*dlg, kIdcDisplay)->isEnabled());
        EXPECT_TRUE(dlg->m_bListReleased);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(m_boxes.Texts().isEmpty());
    }
}

TEST_F(SearchDlgTest, AWordAfterEveryWordOfTheIndexFindsNothingWithoutError) {
    auto dlg = MakeFruitDialog();
    dlg->show();
    List(*dlg, "fruit");
    ASSERT_EQ(dlg->m_listTopics->count(), 7);
    // "zzz" sorts after every word, so with two levels the lookup finds no leaf. This is expected
    // to end as an empty result and not as a search error.
    List(*dlg, "zzz");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->m_listTopics->count(), 0);
    EXPECT_EQ(dlg->m_strFoundCount, "0");
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(SearchDlgTest, RepeatedListTopicsReplacesTheList) {
    auto dlg = MakeFruitDialog();
    dlg->OnInitDialog();
    List(*dlg, "fruit");
    ASSERT_EQ(dlg->m_listTopics->count(), 7);
    // A current row before the second search. The list that replaces it must start with nothing
    // selected.
    dlg->m_listTopics->setCurrentRow(3);
    List(*dlg, "gamma");
    EXPECT_EQ(Titles(*dlg), (QStringList{"Durian", "Elder"}));
    EXPECT_EQ(Urls(*dlg), (QStringList{"d.htm", "e.htm"}));
    EXPECT_EQ(Count(*dlg), "2");
    EXPECT_TRUE(dlg->m_listTopics->selectedItems().isEmpty());
    // Searching the same word again must not add the entries a second time.
    List(*dlg, "gamma");
    EXPECT_EQ(Titles(*dlg), (QStringList{"Durian", "Elder"}));
    // ReleaseList on its own empties the list and sets the released flag again.
    dlg->ReleaseList();
    EXPECT_TRUE(dlg->m_bListReleased);
    EXPECT_EQ(dlg->m_listTopics->count(), 0);
}

TEST_F(SearchDlgTest, TheWordBoxTakesNinetyCharacters) {
    auto dlg = MakeFruitDialog();
    dlg->OnInitDialog();
    QLineEdit* edit = WordBox(*dlg);
    // insert goes through the maxLength limit, so 100 characters end up as 90. The search then
    // receives those 90.
    edit->insert(QString(100, QLatin1Char('w')));
    EXPECT_EQ(edit->text(), QString(90, QLatin1Char('w')));
    Button(*dlg, kIdcListTopics)->click();
    EXPECT_EQ(dlg->m_strWord.size(), 90);
}

TEST_F(SearchDlgTest, ASearchErrorClosesTheDialogWithoutATopic) {
    auto dlg = MakeFruitDialog();
    dlg->show();
    List(*dlg, "fruit");
    ASSERT_EQ(dlg->m_listTopics->count(), 7);
    dlg->m_listTopics->setCurrentRow(0);
    // Damages the index after a good search. Only the second List Topics reads the broken root.
    DamageRoot();
    List(*dlg, "fruit");
    EXPECT_EQ(m_boxes.Texts(), QStringList{kSearchError});
    EXPECT_FALSE(dlg->isVisible());
    // On a search error the dialog is rejected: no chosen URL, and the list and count are cleared
    // too.
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->m_bTopicChosen);
    EXPECT_TRUE(dlg->m_strChosenUrl.isEmpty());
    EXPECT_EQ(dlg->m_listTopics->count(), 0);
    EXPECT_EQ(dlg->m_strFoundCount, "0");
}

// ---------------------------------------------------------------- Display

TEST_F(SearchDlgTest, DisplayGivesTheSelectedTopicAndTheSearchedWord) {
    auto dlg = MakeFruitDialog();
    dlg->show();
    // Row 4 of the sorted "fruit" list is cherry, stored under a.htm.
    List(*dlg, "fruit", true);
    dlg->m_listTopics->setCurrentRow(4);
    // What is typed after the search does not belong to the list shown.
    WordBox(*dlg)->setText("other");
    // The remembered word must be "fruit", the word the list came from, and not the "other" typed
    // afterwards.
    Button(*dlg, kIdcDisplay)->click();
    EXPECT_TRUE(dlg->m_bTopicChosen);
    EXPECT_EQ(dlg->m_strChosenUrl, "a.htm");
    EXPECT_EQ(dlg->m_strLastWord, "fruit");
    // The row index is kept so that a dialog opened later can select the same entry again.
    EXPECT_EQ(dlg->m_nLastSel, 4);
    EXPECT_TRUE(dlg->m_bSimilarWords);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(SearchDlgTest, DisplayWithoutSelectionSaysNotSelectedAndStays) {
    auto dlg = MakeFruitDialog();
    dlg->show();
    List(*dlg, "fruit");
    // The current row without a selection is no choice either.
    dlg->m_listTopics->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    // setCurrentRow with NoUpdate moves the current row without selecting it. Display has to look
    // at the selection, not the current row.
    dlg->OnDisplay();
    EXPECT_EQ(m_boxes.Texts(), QStringList{kNotSelected});
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->m_bTopicChosen);
    EXPECT_TRUE(dlg->m_strLastWord.isEmpty());
}

TEST_F(SearchDlgTest, DoubleClickOnAnEntryActsLikeDisplay) {
    auto dlg = MakeFruitDialog();
    dlg->show();
    List(*dlg, "gamma");
    ASSERT_EQ(dlg->m_listTopics->count(), 2);
    QWidget* viewport = dlg->m_listTopics->viewport();
    // Row 1 of "gamma" is Elder (e.htm). Its centre in viewport coordinates is where each event
    // lands.
    const QPoint at = dlg->m_listTopics->visualItemRect(dlg->m_listTopics->item(1)).center();
    const QPointF local(at), global(viewport->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release2(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                         Qt::NoModifier);
    // Press, release, double-click and release go to the viewport in the order a real double-click
    // produces them, so the list handles them as it would user input.
    QApplication::sendEvent(viewport, &press);
    QApplication::sendEvent(viewport, &release);
    QApplication::sendEvent(viewport, &doubleClick);
    QApplication::sendEvent(viewport, &release2);
    EXPECT_TRUE(dlg->m_bTopicChosen);
    EXPECT_EQ(dlg->m_strChosenUrl, "e.htm");
    EXPECT_EQ(dlg->m_nLastSel, 1);
    EXPECT_EQ(dlg->m_strLastWord, "gamma");
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

// The dialog opens to be typed into: the word box has the keyboard, and a remembered word is
// selected so that typing replaces it. (The first control of the tab order is a check box.)
TEST_F(SearchDlgTest, TheWordBoxHasTheKeyboardWhenTheDialogOpens) {
    // Without a remembered word nothing is selected. With "gamma", the whole reopened word has to
    // be selected.
    for (const QString& lastWord : {QString(), QStringLiteral("gamma")}) {
        SCOPED_TRACE(lastWord.toStdString());
        auto dlg = MakeFruitDialog();
        dlg->m_strLastWord = lastWord;
        QWidget* focus = nullptr;
        QString selected;
        // The timer fires inside the modal loop that exec starts. Focus is read only once the
        // window is active, and reject always ends exec, even when activation fails.
        QTimer::singleShot(0, dlg.get(), [&] {
            if (QTest::qWaitForWindowActive(dlg.get())) {
                focus = QApplication::focusWidget();
                selected = WordBox(*dlg)->selectedText();
            }
            dlg->reject();
        });
        dlg->exec();
        EXPECT_EQ(focus, WordBox(*dlg));
        EXPECT_EQ(selected, lastWord);
    }
}

TEST_F(SearchDlgTest, EnterListsFromTheWordBoxAndDisplaysFromTheList) {
    auto dlg = MakeFruitDialog();
    dlg->show();
    // Sends a single key press straight to the target, with no release, bypassing focus.
    const auto pressEnter = [](QWidget* target, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    // Enter in an empty list displays nothing and keeps the dialog.
    pressEnter(dlg->m_listTopics, Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->m_bTopicChosen);

    WordBox(*dlg)->setText("gamma");
    // Return in the word box runs List Topics and leaves the dialog open.
    pressEnter(WordBox(*dlg), Qt::Key_Return);
    ASSERT_EQ(dlg->m_listTopics->count(), 2);
    EXPECT_EQ(dlg->m_strFoundCount, "2");
    EXPECT_TRUE(dlg->isVisible());

    dlg->m_listTopics->setCurrentRow(1);
    // Key_Enter in the list displays the current entry, the same as Return would.
    pressEnter(dlg->m_listTopics, Qt::Key_Enter);
    EXPECT_TRUE(dlg->m_bTopicChosen);
    EXPECT_EQ(dlg->m_strChosenUrl, "e.htm");
    EXPECT_EQ(dlg->m_strLastWord, "gamma");
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(SearchDlgTest, ModalRunEndsWithTheChosenTopic) {
    auto dlg = MakeFruitDialog();
    bool wasModal = false;
    // Runs inside exec, once the modal loop is running. Row 1 of "sweet" (topics 2 and 4) is
    // Banana under z.htm.
    QTimer::singleShot(0, dlg.get(), [&] {
        wasModal = dlg->isVisible() && dlg->isModal();
        List(*dlg, "sweet");
        dlg->m_listTopics->setCurrentRow(1);
        Button(*dlg, kIdcDisplay)->click();
        if (dlg->isVisible())
            dlg->reject(); // never leave the test waiting
    });
    // Accepted is only possible if Display closed the dialog. The fallback reject would give
    // Rejected.
    EXPECT_EQ(dlg->exec(), QDialog::Accepted);
    EXPECT_TRUE(wasModal);
    EXPECT_TRUE(dlg->m_bTopicChosen);
    EXPECT_EQ(dlg->m_strChosenUrl, "z.htm");
}

// ---------------------------------------------------------------- reopening

TEST_F(SearchDlgTest, ReopeningSearchesTheLastWordAtOnceAndSelectsTheLastEntry) {
    auto first = MakeFruitDialog();
    first->show();
    List(*first, "orch", true, false);
    first->m_listTopics->setCurrentRow(2);
    first->OnDisplay();
    ASSERT_TRUE(first->m_bTopicChosen);
    ASSERT_EQ(first->m_strChosenUrl, "a.htm");

    // What the frame keeps and hands to the next dialog.
    auto second = MakeFruitDialog();
    // Carries over the four fields a frame would keep. The second dialog gets no other state from
    // the first.
    second->m_strLastWord = first->m_strLastWord;
    second->m_nLastSel = first->m_nLastSel;
    second->m_bSimilarWords = first->m_bSimilarWords;
    second->m_bTitlesOnly = first->m_bTitlesOnly;
    second->show();
    EXPECT_EQ(WordBox(*second)->text(), "orch");
    EXPECT_TRUE(Check(*second, kIdcSimilarWords)->isChecked());
    // Shown alone runs the search on the remembered word and options, with no click on List
    // Topics.
    EXPECT_EQ(Titles(*second), (QStringList{"apple", "Banana", "cherry", "Elder"}));
    EXPECT_EQ(Count(*second), "4");
    ASSERT_EQ(second->m_listTopics->selectedItems().size(), 1);
    // The saved row 2, cherry, is selected again, so Display can be pressed right away.
    EXPECT_EQ(second->m_listTopics->currentRow(), 2);
    EXPECT_TRUE(Button(*second, kIdcDisplay)->isEnabled());
    EXPECT_TRUE(Button(*second, kIdcListTopics)->isEnabled());
    second->OnDisplay();
    EXPECT_EQ(second->m_strChosenUrl, "a.htm");
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(SearchDlgTest, ReopeningWithAPositionPastTheListSelectsNothing) {
    auto dlg = MakeFruitDialog();
    dlg->m_strLastWord = QStringLiteral("gamma");
    // Row 5 does not exist in the two-entry "gamma" list, so no row is selected.
    dlg->m_nLastSel = 5;
    dlg->show();
    EXPECT_EQ(dlg->m_listTopics->count(), 2);
    EXPECT_TRUE(dlg->m_listTopics->selectedItems().isEmpty());
    dlg->OnDisplay();
    EXPECT_EQ(m_boxes.Texts(), QStringList{kNotSelected});
}

TEST_F(SearchDlgTest, ReopeningOnAWordThatFailsClosesBeforeTheModalLoop) {
    auto dlg = MakeFruitDialog();
    DamageRoot();
    dlg->m_strLastWord = QStringLiteral("fruit");
    // A search error during initialisation must not leave exec() waiting on a hidden dialog.
    QTimer guard;
    guard.setSingleShot(true);
    // If the dialog were still waiting in its loop, the guard would end it with 42. Rejected shows
    // that the dialog closed itself before the loop began.
    QObject::connect(&guard, &QTimer::timeout, dlg.get(), [&] { dlg->done(42); });
    guard.start(0);
    EXPECT_EQ(dlg->exec(), QDialog::Rejected);
    EXPECT_EQ(m_boxes.Texts(), QStringList{kSearchError});
    EXPECT_FALSE(dlg->m_bTopicChosen);
    EXPECT_FALSE(dlg->isVisible());
}

// ---------------------------------------------------------------- input panel

TEST_F(SearchDlgTest, TheInputPanelFollowsTheWordBoxFocus) {
    auto dlg = MakeFruitDialog();
    dlg->OnInitDialog();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    // Focus on the Titles only check box must not touch the input panel. Only the word box asks
    // for it.
    QApplication::sendEvent(dlg->Control(kIdcTitlesOnly), &focusIn);
    EXPECT_TRUE(dlg->panelRequests.empty());
    QApplication::sendEvent(WordBox(*dlg), &focusIn);
    QApplication::sendEvent(WordBox(*dlg), &focusOut);
    // Focus in raises the panel and focus out lowers it, one request per event.
    EXPECT_EQ(dlg->panelRequests, (std::vector<bool>{true, false}));
}

// ---------------------------------------------------------------- real books

// Books compiled by chmcmd from pages whose words are chosen here; built once for the suite.
class SearchDlgChmcmdTest : public ::testing::Test {
protected:
    // Builds two books from the same four pages, one with full-text search and one without.
    // Without chmcmd nothing is built, and SetUp skips each test.
    static void SetUpTestSuite() {
        if (!CChmcmdBook::Available())
            return;
        // true fills s_indexed and false fills s_plain. The build objects stay in s_books until
        // the suite ends.
        for (bool index : {true, false}) {
            auto book = std::make_unique<CChmcmdBook>();
            book->files["a.htm"] = "<html><head><title>Zebra crossing</title></head>"
                                   "<body>walrus harbour</body></html>";
            book->files["b.htm"] = "<html><head><title>apple orchard</title></head>"
                                   "<body>walrus</body></html>";
            book->files["c.htm"] = "<html><head><title>Mango</title></head>"
                                   "<body>walruses walrus</body></html>";
            book->files["d.htm"] = "<html><head><title>Kiwi</title></head>"
                                   "<body>otter</body></html>";
            book->fullTextSearch = index;
            // An empty path means the build failed. chmcmd's output is added to the failure
            // message.
            const QString path = book->Build();
            EXPECT_FALSE(path.isEmpty()) << book->Output().toStdString();
            (index ? s_indexed : s_plain) = path;
            s_books.push_back(std::move(book));
        }
    }
    static void TearDownTestSuite() { s_books.clear(); }

    // Skips the test rather than failing it when chmcmd is missing, then requires working test
    // services.
    void SetUp() override {
        if (!CChmcmdBook::Available())
            GTEST_SKIP() << "chmcmd not installed";
        ASSERT_TRUE(m_services.IsValid());
    }

    std::unique_ptr<CChmBook> OpenBook(const QString& path) {
        // The book fills the fixture's contents tree and item list while it opens.
        auto book = std::make_unique<CChmBook>(m_tree, m_items);
        EXPECT_TRUE(book->Open(path)) << path.toStdString();
        return book;
    }

    static QString s_indexed, s_plain;
    static std::vector<std::unique_ptr<CChmcmdBook>> s_books;

    CTestServices m_services;
    CMessageBoxRecorder m_boxes;
    CMemoryContentsTree m_tree;
    std::unique_ptr<TocItemList> m_items;
};

QString SearchDlgChmcmdTest::s_indexed;
QString SearchDlgChmcmdTest::s_plain;
std::vector<std::unique_ptr<CChmcmdBook>> SearchDlgChmcmdTest::s_books;

TEST_F(SearchDlgChmcmdTest, FindsTheChosenWordsSorted) {
    ASSERT_FALSE(s_indexed.isEmpty());
    auto book = OpenBook(s_indexed);
    CSearchDlg dlg(*book);
    dlg.show();
    ASSERT_TRUE(m_boxes.Texts().isEmpty()) << m_boxes.Texts().join(", ").toStdString();
    EXPECT_TRUE(ControlOf<QPushButton>(dlg, kIdcListTopics)->isEnabled());

    ControlOf<QLineEdit>(dlg, kIdcWord)->setText("walrus");
    dlg.OnListTopics();
    // "walrus" is in the bodies of a, b and c, but not d. The titles come out in alphabetical
    // order whatever their case.
    EXPECT_EQ(Titles(dlg), (QStringList{"apple orchard", "Mango", "Zebra crossing"}));
    EXPECT_EQ(ControlOf<QLabel>(dlg, kIdcFoundCount)->text(), "3");

    // "walru" is not a word of the index, so without similar words nothing is found. With similar
    // words it matches as a prefix and the same three topics come back.
    ControlOf<QLineEdit>(dlg, kIdcWord)->setText("walru");
    dlg.OnListTopics();
    EXPECT_EQ(dlg.m_listTopics->count(), 0);
    ControlOf<QCheckBox>(dlg, kIdcSimilarWords)->setChecked(true);
    dlg.OnListTopics();
    EXPECT_EQ(Titles(dlg), (QStringList{"apple orchard", "Mango", "Zebra crossing"}));

    // Row 1 is Mango, the page c.htm.
    dlg.m_listTopics->setCurrentRow(1);
    dlg.OnDisplay();
    EXPECT_TRUE(dlg.m_bTopicChosen);
    // Only the end of the URL is checked, because the URL the book reports for a page may carry
    // more in front of the file name.
    EXPECT_TRUE(dlg.m_strChosenUrl.endsWith("c.htm")) << dlg.m_strChosenUrl.toStdString();
    EXPECT_TRUE(m_boxes.Texts().isEmpty());
}

TEST_F(SearchDlgChmcmdTest, ABookWithoutIndexCannotBeSearched) {
    ASSERT_FALSE(s_plain.isEmpty());
    auto book = OpenBook(s_plain);
    CSearchDlg dlg(*book);
    dlg.show();
    // A book without a full-text index gets the same box as an index that cannot be opened, and
    // the dialog stays open.
    EXPECT_EQ(m_boxes.Texts(), QStringList{kCannotSearch});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(ControlOf<QPushButton>(dlg, kIdcListTopics)->isEnabled());
}

TEST(SearchDlgLclTest, SearchesTheLargeRealBook) {
    // Runs only where the real book path names an existing file.
    if (!QFile::exists(QUILLON_LCL_CHM))
        GTEST_SKIP() << "lcl.chm not installed";
    CTestServices services;
    CMessageBoxRecorder boxes;
    CMemoryContentsTree tree;
    std::unique_ptr<TocItemList> items;
    CChmBook book(tree, items);
    ASSERT_TRUE(book.Open(QStringLiteral(QUILLON_LCL_CHM)));
    CSearchDlg dlg(book);
    dlg.show();
    ASSERT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(", ").toStdString();
    ControlOf<QLineEdit>(dlg, kIdcWord)->setText("button");
    ControlOf<QCheckBox>(dlg, kIdcSimilarWords)->setChecked(true);
    dlg.OnListTopics();
    const int count = dlg.m_listTopics->count();
    EXPECT_GT(count, 0);
    // A common word with similar words on must still give a list no longer than kMaxSearchResults.
    EXPECT_LE(count, kMaxSearchResults);
    EXPECT_EQ(ControlOf<QLabel>(dlg, kIdcFoundCount)->text(), QString::number(count));
    // Checks each neighbouring pair with TopicLess, so no entry may sort before the one above it
    // by title and URL.
    for (int i = 1; i < count; ++i) {
        const QListWidgetItem* a = dlg.m_listTopics->item(i - 1);
        const QListWidgetItem* b = dlg.m_listTopics->item(i);
        EXPECT_FALSE(TopicLess(b->text(), b->data(Qt::UserRole).toString(), a->text(),
                                           a->data(Qt::UserRole).toString()))
            << i;
    }
}

} // namespace
