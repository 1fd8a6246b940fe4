#include "app/SearchDlg.h"

#include "book/ChmBook.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "search/TopicOrder.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kUrlRole = Qt::UserRole;

// A list entry: the title as text, its own copy of the topic's URL as data. The list sorts
// entries with this order, so the same results always give the same positions.
class CTopicItem final : public QListWidgetItem {
public:
    CTopicItem(const QString& title, const QString& url) : QListWidgetItem(title, nullptr, Type) {
        setData(kUrlRole, url);
    }
    bool operator<(const QListWidgetItem& other) const override {
        return TopicLess(text(), data(kUrlRole).toString(), other.text(),
                                     other.data(kUrlRole).toString());
    }
};

void SetControlId(QWidget* control, int id) {
    control->setObjectName(QString::number(id));
    control->setProperty("controlId", id);
}

QPushButton* MakeButton(const QString& text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    SetControlId(button, id);
    // The dialog has no default button; Enter is handled by the control holding the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

CSearchDlg::CSearchDlg(const CChmBook& book, QWidget* parent) : QDialog(parent), m_index(book) {
    CreateControls();
}

CSearchDlg::CSearchDlg(std::unique_ptr<IIndexObjects> objects, const CCodePage& codePage,
                       QWidget* parent)
    : QDialog(parent), m_index(std::move(objects), codePage) {
    CreateControls();
}

CSearchDlg::~CSearchDlg() {
    // The word box may lose the focus while the base class tears the children down.
    m_editWord->removeEventFilter(this);
    m_listTopics->removeEventFilter(this);
    if (!m_bListReleased)
        ReleaseList();
}

void CSearchDlg::CreateControls() {
    setWindowTitle(QStringLiteral("Search"));
    setProperty("controlId", kTemplateId);

    auto* labelFound = new QLabel(QStringLiteral("Found : "), this);
    m_staticFoundCount = new QLabel(m_strFoundCount, this);
    SetControlId(m_staticFoundCount, kIdcFoundCount);
    m_buttonDisplay = MakeButton(QStringLiteral("Display"), kIdcDisplay, this);
    m_buttonDisplay->setEnabled(false);
    m_checkTitlesOnly = new QCheckBox(QStringLiteral("Titles only"), this);
    SetControlId(m_checkTitlesOnly, kIdcTitlesOnly);
    m_checkSimilarWords = new QCheckBox(QStringLiteral("Similar words"), this);
    SetControlId(m_checkSimilarWords, kIdcSimilarWords);
    m_editWord = new QLineEdit(this);
    SetControlId(m_editWord, kIdcWord);
    m_editWord->setMaxLength(kMaxWordLength);
    m_editWord->installEventFilter(this);
    m_buttonListTopics = MakeButton(QStringLiteral("List Topics"), kIdcListTopics, this);
    m_buttonListTopics->setEnabled(false);
    m_listTopics = new QListWidget(this);
    SetControlId(m_listTopics, kIdcTopicList);
    m_listTopics->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listTopics->setSortingEnabled(true);
    m_listTopics->setUniformItemSizes(true);
    m_listTopics->installEventFilter(this);
    auto* groupWord = new QGroupBox(QStringLiteral("Type in the keyword to find:"), this);
    auto* groupTopic = new QGroupBox(QStringLiteral("Select Topic to display:"), this);

    connect(m_buttonListTopics, &QPushButton::clicked, this, &CSearchDlg::OnListTopics);
    connect(m_buttonDisplay, &QPushButton::clicked, this, &CSearchDlg::OnDisplay);
    connect(m_listTopics, &QListWidget::itemDoubleClicked, this, &CSearchDlg::OnDisplay);

    // The template's arrangement, as layouts so that the dialog can grow: word box and List
    // Topics, the check boxes below; then the list with the count and Display under it.
    auto* wordLayout = new QGridLayout(groupWord);
    wordLayout->addWidget(m_editWord, 0, 0);
    wordLayout->addWidget(m_buttonListTopics, 0, 1);
    wordLayout->addWidget(m_checkTitlesOnly, 1, 0);
    wordLayout->addWidget(m_checkSimilarWords, 1, 1);
    wordLayout->setColumnStretch(0, 1);

    auto* countLayout = new QHBoxLayout;
    countLayout->addWidget(labelFound);
    countLayout->addWidget(m_staticFoundCount);
    countLayout->addStretch(1);
    countLayout->addWidget(m_buttonDisplay);
    auto* topicLayout = new QVBoxLayout(groupTopic);
    topicLayout->addWidget(m_listTopics, 1);
    topicLayout->addLayout(countLayout);

    auto* dialogLayout = new QVBoxLayout(this);
    dialogLayout->addWidget(groupWord);
    dialogLayout->addWidget(groupTopic, 1);

    // The layouts moved the controls into the group boxes; the template's tab order again.
    setTabOrder(m_buttonDisplay, m_checkTitlesOnly);
    setTabOrder(m_checkTitlesOnly, m_checkSimilarWords);
    setTabOrder(m_checkSimilarWords, m_editWord);
    setTabOrder(m_editWord, m_buttonListTopics);
    setTabOrder(m_buttonListTopics, m_listTopics);

    // The template measures 139 x 154 dialog units: a quarter of the font's average character
    // width across, an eighth of its height down.
    const QFontMetrics metrics(font());
    const int charWidth = (metrics.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) +
                           26) /
                          52;
    const int charHeight = metrics.height();
    m_listTopics->setMinimumHeight(70 * charHeight / 8);
    resize(139 * charWidth / 4, 154 * charHeight / 8);
}

QWidget* CSearchDlg::Control(int id) const {
    return findChild<QWidget*>(QString::number(id));
}

void CSearchDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_strWord = m_editWord->text();
        m_bSimilarWords = m_checkSimilarWords->isChecked();
        m_bTitlesOnly = m_checkTitlesOnly->isChecked();
        m_strFoundCount = m_staticFoundCount->text();
    } else {
        m_editWord->setText(m_strWord);
        m_checkSimilarWords->setChecked(m_bSimilarWords);
        m_checkTitlesOnly->setChecked(m_bTitlesOnly);
        m_staticFoundCount->setText(m_strFoundCount);
    }
}

void CSearchDlg::OnInitDialog() {
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_bClosed = false;
    UpdateData(false);
    // The dialog opens to be typed into: the word box takes the keyboard (the first control of
    // the tab order is a check box), and a remembered word is selected so that typing replaces it.
    m_editWord->setFocus();
    if (!m_index.Open()) {
        // The dialog stays open with List Topics disabled; the user can only close it.
        ShowMessageBox(QString::fromLatin1(StringTable::kCannotSearchText));
        return;
    }
    if (!m_strLastWord.isEmpty()) {
        m_strWord = m_strLastWord;
        UpdateData(false);
        OnListTopics();
        if (m_bClosed)
            return;
        // The same search gives the same sorted list, so this is the entry chosen last time.
        if (m_nLastSel >= 0 && m_nLastSel < m_listTopics->count())
            m_listTopics->setCurrentRow(m_nLastSel);
        else
            m_listTopics->clearSelection();
    }
    m_buttonListTopics->setEnabled(true);
    m_editWord->selectAll();
}

int CSearchDlg::exec() {
    if (!m_bInitialised) {
        OnInitDialog();
        // Closed before it was shown: entering the event loop now would never return.
        if (m_bClosed)
            return result();
    }
    return QDialog::exec();
}

void CSearchDlg::setVisible(bool visible) {
    if (visible && !m_bInitialised) {
        OnInitDialog();
        if (m_bClosed)
            return;
    }
    QDialog::setVisible(visible);
}

void CSearchDlg::done(int result) {
    m_bClosed = true;
    QDialog::done(result);
}

void CSearchDlg::OnListTopics() {
    // Only reachable through the button, which stays disabled until the index opened.
    if (!m_index.IsOpen())
        return;
    UpdateData(true);
    m_strFoundCount = QStringLiteral("0");
    ReleaseList();
    m_buttonDisplay->setEnabled(false);

    SearchResults results;
    if (m_index.Find(m_strWord, m_bSimilarWords, m_bTitlesOnly, results) ==
        ESearchResult::kIndexError) {
        ShowMessageBox(QString::fromLatin1(StringTable::kSearchErrorText));
        reject();
        return;
    }
    if (!results.isEmpty()) {
        FillList(results);
        m_strFoundCount = QString::number(results.size());
        m_buttonDisplay->setEnabled(true);
    }
    UpdateData(false);
}

void CSearchDlg::FillList(const SearchResults& results) {
    // Sorting once after all entries are in is cheaper than a sorted insertion per entry.
    m_listTopics->setSortingEnabled(false);
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        m_listTopics->addItem(new CTopicItem(it.value(), it.key()));
    m_listTopics->setSortingEnabled(true);
    m_listTopics->sortItems(Qt::AscendingOrder);
    m_bListReleased = false;
}

void CSearchDlg::ReleaseList() {
    m_bListReleased = true;
    m_listTopics->clear();
}

void CSearchDlg::OnDisplay() {
    const QList<QListWidgetItem*> selected = m_listTopics->selectedItems();
    if (selected.isEmpty()) {
        ShowMessageBox(QString::fromLatin1(StringTable::kNotSelectedText));
        return;
    }
    QListWidgetItem* item = selected.front();
    m_bTopicChosen = true;
    m_strChosenUrl = item->data(kUrlRole).toString();
    m_strLastWord = m_strWord;
    m_nLastSel = m_listTopics->row(item);
    accept();
}

void CSearchDlg::SetInputPanel(bool raise) {
    QInputMethod* inputMethod = QGuiApplication::inputMethod();
    if (raise)
        inputMethod->show();
    else
        inputMethod->hide();
}

bool CSearchDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editWord) {
        if (event->type() == QEvent::FocusIn)
            SetInputPanel(true);
        else if (event->type() == QEvent::FocusOut)
            SetInputPanel(false);
    }
    // Enter does what a desktop user expects of the control holding the focus, though neither
    // button is the default: in the word box it lists the topics, on the list it displays.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                           !(key->modifiers() & ~Qt::KeypadModifier);
        if (enter && watched == m_editWord) {
            if (m_buttonListTopics->isEnabled())
                OnListTopics();
            return true;
        }
        if (enter && watched == m_listTopics) {
            if (m_buttonDisplay->isEnabled())
                OnDisplay();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
