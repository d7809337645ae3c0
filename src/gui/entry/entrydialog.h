#pragma once
// The entry dialog: the only place where an entry is made or changed. It opens in one of three
// modes (a drug typed by hand, a drug picked from the master, a change of an entry), chosen by
// Module1.EntryManual and Module1.EntryEdit, and loads its boxes at the first activation of each
// opening (FirstState). It is created once and afterwards only hidden and shown, so the return
// group and destination stay from one opening to the next.
//
// EntryDialog.cpp: window, lay-out, opening and loading. entrydialog_edit.cpp: focus, keys, navigation and
// amounts. entrydialog_destination.cpp: return group, destination box and supplier search.
// entrydialog_save.cpp: OK, Cancel and the write of the entry.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <array>

class DateBox;
class MainWindow;
class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class EntryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EntryDialog(MainWindow *main);

    // True: the next activation is an opening and loads the controls.
    bool FirstState = true;
    // The expiry ("YYYY-MM-DD") of a scanned pack for the next opening on a picked drug; the
    // opening uses it once and clears it.
    QString ScannedExpiry;

    QGroupBox *Frame1 = nullptr;
    std::array<QLineEdit *, 10> Text2 {};
    std::array<QLabel *, 11> Label1 {};
    QLabel *Label2 = nullptr; // "약 품 명"
    QLabel *Label3 = nullptr; // hint beside the code box, hand-typed mode only
    QLabel *Label4 = nullptr; // "구 입 일"
    QLabel *Label5 = nullptr; // "유효기간"
    DateBox *MaskEdBox1 = nullptr; // expiry date
    DateBox *MaskEdBox2 = nullptr; // purchase date
    QGroupBox *Frame2 = nullptr; // "반품처"
    std::array<QRadioButton *, 3> Option1 {};
    QLineEdit *Text1 = nullptr; // return destination name
    QPushButton *Command1 = nullptr; // "확  인"
    QPushButton *Command2 = nullptr; // "취  소"

    void PrepareNewEntry();
    void LoadEntry();

    // The supplier-name lookup with the offer to add a missing name.
    enum class SupplierOutcome { Picked, Cancelled, Added, Declined };
    // `name` is already trimmed; `code` ("제약" or "도매") is the kind of a row that it adds.
    // After Picked, `picked` holds the chosen row's splname.
    SupplierOutcome SupplierSearch(const QString &name, const QString &code, QString *picked);

    // The selected return-group option (0 to 2).
    int SelectedOption() const;
    void Option1Click(int index);
    void Command1Click();
    // Writes the entry and rebinds the main window's list; false (after telling the user) when
    // the database refused the write.
    bool WriteEntry();

    // Cancel: the button, Escape and the title bar's close box. Nothing is written;
    // DialogCancelled becomes True and the dialog is hidden, keeping its state.
    void reject() override;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void BuildControls();
    void ConnectEditing();
    void ConnectDestination();
    void LoadOpening();

    // entrydialog_edit.cpp
    int Text2Index(const QObject *obj) const; // 0 to 6, or -1
    void GotFocus(QWidget *w);
    void LostFocus(QWidget *w);
    bool NumberBoxKey(int index, int key);
    bool DateBoxKey(DateBox *box, int key);
    bool OptionKey(int key);
    void Text2Changed(int index);
    void Text2LostFocus(int index);
    void CompanySearch();
    void FocusSelectedOption();
    void GiveFocus(QWidget *w, Qt::FocusReason reason = Qt::OtherFocusReason);
    void GiveOpeningFocus(QWidget *w);

    // entrydialog_destination.cpp
    bool Text1Key(int key);
    void DestinationCheck();
    void Text1Left();
    void ShowDestinationMissing();

    // entrydialog_save.cpp
    bool CheckNumbers();

    bool m_centred = false;
    // The control whose getting-the-focus steps ran last: the focus within the dialog, which
    // stays while another window (a message, the lookup dialog) is active.
    QPointer<QWidget> m_focused;
    // True from the moment the dialog hides until an opening has placed its first focus. When
    // the dialog is shown again the toolkit hands a focus-in to the control that had the focus
    // as the previous opening ended; that is no focus change of the new opening, so no leaving
    // or entering steps run for it.
    bool m_opening = true;
    bool m_text1LeftByMouse = false;
    QPointer<QAbstractButton> m_destinationCheckOnRelease;
    QButtonGroup *m_optionGroup = nullptr;
};
