#pragma once

#include "search/FullTextIndex.h"

#include <QDialog>
#include <QString>

#include <memory>

class CChmBook;
class CCodePage;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Control ids of the search dialog; each control carries its id as object name ("1004") and as
// the property "controlId".
enum ESearchControl : int {
    kIdcDisplay = 1000,
    kIdcWord = 1003,
    kIdcTopicList = 1004,
    kIdcFoundCount = 1005,
    kIdcTitlesOnly = 1006,
    kIdcSimilarWords = 1007,
    kIdcListTopics = 1008,
};

// The modal search dialog (template 189): the user types a word, lists the topics of the book's
// full-text index that hold it, and picks one. The dialog shows nothing itself; the caller reads
// m_bTopicChosen and m_strChosenUrl afterwards, and keeps the options, the word and the list
// position for the next run.
class CSearchDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 189;
    static constexpr int kMaxWordLength = 90;

    // The index of an open book; the book must outlive the dialog.
    explicit CSearchDlg(const CChmBook& book, QWidget* parent = nullptr);
    // The index held by other objects (tests).
    CSearchDlg(std::unique_ptr<IIndexObjects> objects, const CCodePage& codePage,
               QWidget* parent = nullptr);
    ~CSearchDlg() override;
    CSearchDlg(const CSearchDlg&) = delete;
    CSearchDlg& operator=(const CSearchDlg&) = delete;

    // Opens the index and, when a word was displayed last time, searches it again and selects the
    // entry chosen then. Runs once, on the first of exec(), open() or show(); calling it earlier
    // is allowed. It may close the dialog (the repeated search failed).
    void OnInitDialog();
    int exec() override;
    void setVisible(bool visible) override;
    void done(int result) override;

    // Moves the values between the members and the controls; true takes the controls' values.
    void UpdateData(bool saveAndValidate);

    // The control with the given id, or null.
    QWidget* Control(int id) const;

    void FillList(const SearchResults& results);
    void ReleaseList();

public slots:
    void OnListTopics();
    void OnDisplay();

public:
    // Kept by the caller between runs.
    QString m_strLastWord; // word of the last displayed result
    int m_nLastSel = 0;    // list position of the last displayed result
    QString m_strChosenUrl;
    bool m_bTopicChosen = false;
    bool m_bSimilarWords = false;
    bool m_bTitlesOnly = false;

    QListWidget* m_listTopics = nullptr; // owned by the dialog as its child
    QString m_strWord;
    QString m_strFoundCount = QStringLiteral("0");
    CFullTextIndex m_index;
    bool m_bListReleased = true; // the list holds no entries

protected:
    // Raises or lowers the on-screen keyboard while the word box has the focus.
    virtual void SetInputPanel(bool raise);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();

    QLineEdit* m_editWord = nullptr;
    QCheckBox* m_checkTitlesOnly = nullptr;
    QCheckBox* m_checkSimilarWords = nullptr;
    QLabel* m_staticFoundCount = nullptr;
    QPushButton* m_buttonDisplay = nullptr;
    QPushButton* m_buttonListTopics = nullptr;
    bool m_bInitialised = false;
    bool m_bClosed = false;
};
