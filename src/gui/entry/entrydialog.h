#pragma once
// The entry dialog: the only place where an entry is made or changed. It opens in one of three
// modes (a drug typed by hand, a drug picked from the master, a change of an entry), chosen by
// whoever opens it (openAs), and loads its boxes at the first activation of each opening
// (loadPending). It is created once and afterwards only hidden and shown, so the return group and
// destination stay from one opening to the next. It tells what it wrote by signals: the window
// that shows the entries follows them.
//
// EntryDialog.cpp: window, lay-out, opening and loading. entrydialog_edit.cpp: focus, keys, navigation and
// amounts. entrydialog_destination.cpp: return group, destination box and supplier search.
// entrydialog_save.cpp: OK, Cancel and the write of the entry.
#include "core/entries/entry.h"
#include "gui/widgetdeclarations.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

struct AppContext;
class DateBox;

// What an opening of the entry dialog is for.
enum class EntryMode {
    TypedDrug, // a new entry of a drug typed by hand
    PickedDrug, // a new entry of the drug that is the current row of the drug master
    ChangeEntry, // a change of the entry that is the current row of the entry list
};

class EntryDialog : public QDialog
{
    Q_OBJECT
public:
    EntryDialog(AppContext &context, QWidget *parent);

    // Makes the next showing an opening in `mode`; a change edits `entry`, the entry as the list
    // read it (nothing: there is no entry to change).
    void prepareOpening(EntryMode mode, const std::optional<Entry> &entry = std::nullopt);
    // prepareOpening and the dialog shown modally: true when an entry was written, false when the
    // opening was cancelled or found nothing to do.
    bool openAs(EntryMode mode, const std::optional<Entry> &entry = std::nullopt);
    EntryMode mode() const { return m_mode; }

    // True: the next activation is an opening and loads the controls.
    bool loadPending() const { return m_loadPending; }
    // The expiry ("YYYY-MM-DD") of a scanned pack for the next opening on a picked drug; the
    // opening uses it once and clears it.
    void setScannedExpiry(const QString &expiry) { m_scannedExpiry = expiry; }

    void prepareNewEntry();
    void loadEntry();

    // The supplier-name lookup with the offer to add a missing name.
    enum class SupplierOutcome { Picked, Cancelled, Added, Declined };
    // `name` is already trimmed; `code` ("제약" or "도매") is the kind of a row that it adds.
    // After Picked, `picked` holds the chosen row's splname.
    SupplierOutcome supplierSearch(const QString &name, const QString &code, QString *picked);

    // The selected return-group option (0 to 2).
    int selectedReturnGroup() const;
    // Writes the entry, reads the whole entry table again with the entry as its current row and
    // tells it by entrySaved; false (after telling the user) when the database refused the write.
    bool writeEntry();

    // Cancel: the button, Escape and the title bar's close box. Nothing is written; the opening
    // ends as Rejected and the dialog is hidden, keeping its state.
    void reject() override;

signals:
    // An entry was written (added or changed): `rowid` is its row, now the current row of the
    // context's whole entry table (entries), which the list is to show.
    void entrySaved(qint64 rowid);
    // A change found its entry changed or removed elsewhere since the list read it, and wrote
    // nothing: the list is to read its rows again (telling the user over `parent`).
    void entryChangedElsewhere(QWidget *parent);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildControls();
    void connectEditing();
    void connectDestination();
    void loadOpening();

    // entrydialog_edit.cpp
    // The boxes in keyboard order and by their kind, built from the named boxes.
    QList<QLineEdit *> drugBoxes() const; // code, name, company, unit: filled from the master
    QList<QLineEdit *> typedBoxes() const; // the drug boxes, the price and the two quantities
    QList<QLineEdit *> numberBoxes() const; // the price, the quantities and the three amounts
    QLineEdit *typedBox(const QObject *obj) const; // obj as one of typedBoxes, or null
    // The control after `box` that Enter and Down move to, and the box before it that Up goes
    // back to (null for the first).
    QWidget *nextBox(QLineEdit *box) const;
    QLineEdit *previousBox(QLineEdit *box) const;
    // The option button of a return-group option (0 to 2).
    QRadioButton *returnGroupButton(int option) const;
    void gotFocus(QWidget *w);
    void lostFocus(QWidget *w);
    bool numberBoxKey(QLineEdit *box, int key);
    bool dateBoxKey(DateBox *box, int key);
    bool optionKey(int key);
    void entryBoxEdited(QLineEdit *box);
    void entryBoxLeft(QLineEdit *box);
    void companySearch();
    void focusSelectedReturnGroup();
    void giveFocus(QWidget *w, Qt::FocusReason reason = Qt::OtherFocusReason);
    void giveOpeningFocus(QWidget *w);

    // entrydialog_destination.cpp
    bool destinationKey(int key);
    void destinationCheck();
    void destinationLeft();
    void showDestinationMissing();

    // entrydialog_save.cpp
    bool checkNumbers();

    AppContext &m_context;
    bool m_loadPending = true;
    QString m_scannedExpiry;
    EntryMode m_mode = EntryMode::TypedDrug;
    // The entry a change edits, as the list read it: the change writes only while the stored
    // row still holds it.
    std::optional<Entry> m_changing;
    bool isTyped() const { return m_mode == EntryMode::TypedDrug; }
    bool isChange() const { return m_mode == EntryMode::ChangeEntry; }

    bool m_centred = false;
    // The last opening ended by the title bar's close box: the next one starts afresh.
    bool m_closedByCloseBox = false;
    // The control whose getting-the-focus steps ran last: the focus within the dialog, which
    // stays while another window (a message, the lookup dialog) is active.
    QPointer<QWidget> m_focused;
    // True from the moment the dialog hides until an opening has placed its first focus. When
    // the dialog is shown again the toolkit hands a focus-in to the control that had the focus
    // as the previous opening ended; that is no focus change of the new opening, so no leaving
    // or entering steps run for it.
    bool m_opening = true;
    bool m_destinationLeftByMouse = false;
    QPointer<QAbstractButton> m_destinationCheckOnRelease;
    QButtonGroup *m_optionGroup = nullptr;

    // The controls and their handlers; tests find the controls by objectName.
    QGroupBox *entryFrame = nullptr;
    QLabel *drugCodeCaption = nullptr; // "약가코드"
    QLineEdit *drugCodeBox = nullptr;
    QLabel *drugNameCaption = nullptr; // "약 품 명"
    QLineEdit *drugNameBox = nullptr;
    QLabel *companyCaption = nullptr; // "제약회사"
    QLineEdit *companyBox = nullptr;
    QLabel *unitCaption = nullptr; // "단      위"
    QLineEdit *unitBox = nullptr;
    QLabel *priceCaption = nullptr; // "구입단가"
    QLineEdit *priceBox = nullptr; // unit price
    QLabel *fullPacksCaption = nullptr; // "완포장수량"
    QLineEdit *fullPacksBox = nullptr; // quantity in full packs
    QLabel *fullPacksUnitNote = nullptr; // "(단위 기준)"
    QLabel *openedCaption = nullptr; // "개봉수량"
    QLineEdit *openedBox = nullptr; // quantity of opened packs
    QLabel *openedUnitNote = nullptr; // "(단위 기준)"
    QLabel *fullAmountCaption = nullptr; // "금      액"
    QLineEdit *fullAmountBox = nullptr; // amount of the full packs, computed
    QLabel *openedAmountCaption = nullptr; // "금      액"
    QLineEdit *openedAmountBox = nullptr; // amount of the opened packs, computed
    QLabel *totalAmountCaption = nullptr; // "합계금액"
    QLineEdit *totalAmountBox = nullptr; // both amounts, computed
    QLabel *noCodeHintLabel = nullptr; // hint beside the code box, hand-typed mode only
    QLabel *purchaseDateCaption = nullptr; // "구 입 일"
    QLabel *expiryDateCaption = nullptr; // "유효기간"
    DateBox *expiryDateBox = nullptr; // expiry date
    DateBox *purchaseDateBox = nullptr; // purchase date
    QGroupBox *destinationFrame = nullptr; // "반품처"
    QRadioButton *manufacturerButton = nullptr; // "제약회사"
    QRadioButton *wholesalerButton = nullptr; // "도매상"
    QRadioButton *associationButton = nullptr; // "약사회"
    QLineEdit *destinationBox = nullptr; // return destination name
    QPushButton *saveEntryButton = nullptr; // "확  인"
    QPushButton *cancelEntryButton = nullptr; // "취  소"
    void chooseReturnGroup(int index);
    void confirmEntry();
};
