// The entry dialog while it is edited: focus colours and selection, automatic advance, the
// keyboard navigation, the company search and the amounts.
#include "gui/entry/entrydialog.h"

#include "core/entries/entryvalues.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/inputmethod.h"
#include "gui/uihelpers.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QColor kFocusColor(251, 253, 200);

bool isWindowReason(Qt::FocusReason r)
{
    // The window itself lost or regained the activation (a message box, the lookup dialog,
    // hiding): the focus did not move between the dialog's controls.
    return r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason;
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

void EntryDialog::connectEditing()
{
    watchInputMethod();
    for (QLineEdit *box : typedBoxes()) {
        box->installEventFilter(this);
        // Typing only: filling a box from code never advances.
        connect(box, &QLineEdit::textEdited, this, [this, box] { entryBoxEdited(box); });
    }
    expiryDateBox->installEventFilter(this);
    purchaseDateBox->installEventFilter(this);
    for (QRadioButton *o : {manufacturerButton, wholesalerButton, associationButton})
        o->installEventFilter(this);
    destinationBox->installEventFilter(this);
    saveEntryButton->installEventFilter(this);
    cancelEntryButton->installEventFilter(this);
}

void EntryDialog::giveFocus(QWidget *w, Qt::FocusReason reason)
{
    // The keys move the focus here, so it is shown as after Tab: an option or a button that has
    // it gets its focus frame, which the style draws only after a keyboard move.
    setAttribute(Qt::WA_KeyboardFocusChange);
    w->setFocus(reason);
}

void EntryDialog::giveOpeningFocus(QWidget *w)
{
    // From here on every focus change is one of this opening.
    m_opening = false;
    giveFocus(w);
    // The box may hold the focus already (the one remembered from the previous opening), and then
    // gets no focus-in: it is entered all the same, coloured and selected.
    if (m_focused != w && w->hasFocus()) {
        m_focused = w;
        gotFocus(w);
    }
}

QLineEdit *EntryDialog::typedBox(const QObject *obj) const
{
    for (QLineEdit *box : typedBoxes()) {
        if (obj == box)
            return box;
    }
    return nullptr;
}

QWidget *EntryDialog::nextBox(QLineEdit *box) const
{
    if (box == openedBox)
        return expiryDateBox;
    const QList<QLineEdit *> order = typedBoxes();
    const qsizetype at = order.indexOf(box);
    return at >= 0 && at + 1 < order.size() ? order.at(at + 1) : nullptr;
}

QLineEdit *EntryDialog::previousBox(QLineEdit *box) const
{
    const QList<QLineEdit *> order = typedBoxes();
    const qsizetype at = order.indexOf(box);
    return at > 0 ? order.at(at - 1) : nullptr;
}

void EntryDialog::gotFocus(QWidget *w)
{
    if (typedBox(w) || w == expiryDateBox || w == purchaseDateBox) {
        auto *box = static_cast<QLineEdit *>(w);
        setBackground(box, kFocusColor);
        // Typing replaces the whole text; a syllable being composed keeps its place.
        if (!isComposing(box))
            box->setSelection(0, static_cast<int>(box->displayText().size()));
    } else if (w == destinationBox) {
        setBackground(destinationBox, kFocusColor);
        if (!isComposing(destinationBox))
            destinationBox->setSelection(0, static_cast<int>(destinationBox->text().trimmed().size()));
    }
}

void EntryDialog::lostFocus(QWidget *w)
{
    if (QLineEdit *box = typedBox(w)) {
        entryBoxLeft(box);
    } else if (w == expiryDateBox || w == purchaseDateBox) {
        setBackground(w, windowColor());
    } else if (w == destinationBox) {
        setBackground(destinationBox, windowColor());
        destinationLeft();
    }
}

void EntryDialog::hideEvent(QHideEvent *e)
{
    // The next opening starts without a control that had the focus: its leaving steps do not
    // run over the freshly loaded boxes.
    if (qobject_cast<QLineEdit *>(m_focused))
        setBackground(m_focused, windowColor());
    m_focused = nullptr;
    m_opening = true;
    QDialog::hideEvent(e);
}

bool EntryDialog::eventFilter(QObject *obj, QEvent *e)
{
    auto *w = qobject_cast<QWidget *>(obj);
    if (!w || w->window() != this)
        return QDialog::eventFilter(obj, e);

    if (e->type() == QEvent::FocusIn) {
        // Let the box take the focus first (a masked box moves its cursor), then select.
        obj->event(e);
        if (m_opening)
            return true; // the opening places the focus itself
        if (w != m_focused) {
            QPointer<QWidget> previous = m_focused;
            m_focused = w;
            if (previous)
                lostFocus(previous);
            if (m_focused == w && w->hasFocus())
                gotFocus(w);
        }
        return true;
    }
    if (e->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(e)->reason();
        if (w == destinationBox)
            m_destinationLeftByMouse = reason == Qt::MouseFocusReason;
        if (!isWindowReason(reason) && w == m_focused) {
            m_focused = nullptr;
            lostFocus(w);
        }
        return false;
    }
    if (e->type() != QEvent::KeyPress)
        return QDialog::eventFilter(obj, e);

    auto *ke = static_cast<QKeyEvent *>(e);
    const int key = ke->key();
    // Keys of the window itself: moving with Tab and cancelling with Escape. Tab also stops at
    // every return-group option (the toolkit would stop only at the selected one), so that the
    // keyboard alone can reach another option and choose it with Space.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        QRadioButton *next = nullptr;
        if (key == Qt::Key_Tab)
            next = obj == manufacturerButton ? wholesalerButton : obj == wholesalerButton ? associationButton : nullptr;
        else
            next = obj == associationButton ? wholesalerButton : obj == wholesalerButton ? manufacturerButton : nullptr;
        if (!next)
            return false;
        next->setFocus(key == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    if (key == Qt::Key_Escape)
        return false;
    if (w == destinationBox)
        return destinationKey(key);

    bool acted = false;
    if (QLineEdit *box = typedBox(obj))
        acted = numberBoxKey(box, key);
    else if (obj == expiryDateBox || obj == purchaseDateBox)
        acted = dateBoxKey(static_cast<DateBox *>(w), key);
    else if (obj == manufacturerButton || obj == wholesalerButton || obj == associationButton)
        acted = optionKey(key);
    else
        return QDialog::eventFilter(obj, e);
    if (acted)
        return true;
    // Every other key-down is handled here too: typed characters and Backspace still reach the
    // box, while Left, Right, Home, End, Del and the like do nothing.
    if (key == Qt::Key_Backspace)
        return false;
    const QString text = ke->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    return true;
}

bool EntryDialog::numberBoxKey(QLineEdit *box, int key)
{
    if (key == Qt::Key_Down || isEnter(key)) {
        if (box == companyBox)
            companySearch();
        else
            giveFocus(nextBox(box));
        return true;
    }
    if (key == Qt::Key_Up) {
        QLineEdit *previous = previousBox(box);
        if (!previous || !previous->isEnabled())
            giveFocus(manufacturerButton);
        else
            giveFocus(previous);
        return true;
    }
    return false;
}

bool EntryDialog::dateBoxKey(DateBox *box, int key)
{
    if (key == Qt::Key_Down || isEnter(key)) {
        if (box == expiryDateBox)
            giveFocus(purchaseDateBox);
        else
            focusSelectedReturnGroup();
        return true;
    }
    if (key == Qt::Key_Up) {
        giveFocus(box == expiryDateBox ? static_cast<QWidget *>(openedBox) : expiryDateBox);
        return true;
    }
    return false;
}

bool EntryDialog::optionKey(int key)
{
    if (key == Qt::Key_Down || isEnter(key)) {
        giveFocus(destinationBox);
        return true;
    }
    if (key == Qt::Key_Up) {
        giveFocus(expiryDateBox); // the expiry date, not the purchase date
        return true;
    }
    return false;
}

void EntryDialog::focusSelectedReturnGroup()
{
    giveFocus(returnGroupButton(selectedReturnGroup()));
}

void EntryDialog::entryBoxEdited(QLineEdit *box)
{
    // A full box moves on by itself. Only the four drug boxes have a maximum length.
    if (!drugBoxes().contains(box))
        return;
    QWidget *next = nextBox(box);
    if (box->isEnabled() && box->text().trimmed().size() == box->maxLength())
        advanceWhenFull(box, next, [this, next](Qt::FocusReason reason) { giveFocus(next, reason); });
}

void EntryDialog::entryBoxLeft(QLineEdit *box)
{
    // The number boxes are never left empty.
    for (QLineEdit *n : {priceBox, fullPacksBox, openedBox}) {
        if (n->text().trimmed().isEmpty())
            n->setText(QStringLiteral("0"));
    }
    if (box == priceBox || box == fullPacksBox || box == openedBox) {
        const EntryAmounts a = computeEntryAmounts(priceBox->text(), fullPacksBox->text(), openedBox->text());
        fullAmountBox->setText(a.full);
        openedAmountBox->setText(a.opened);
        totalAmountBox->setText(a.total);
    }
    for (QLineEdit *n : {fullAmountBox, openedAmountBox, totalAmountBox}) {
        if (n->text().trimmed().isEmpty())
            n->setText(QStringLiteral("0"));
    }
    setBackground(box, windowColor());
}

void EntryDialog::companySearch()
{
    QString picked;
    switch (supplierSearch(companyBox->text().trimmed(), QStringLiteral("제약"), &picked)) {
    case SupplierOutcome::Picked:
        companyBox->setText(picked);
        if (manufacturerButton->isChecked())
            destinationBox->setText(picked);
        giveFocus(unitBox);
        break;
    case SupplierOutcome::Added:
        if (manufacturerButton->isChecked())
            destinationBox->setText(companyBox->text()); // as typed, not trimmed
        giveFocus(unitBox);
        break;
    case SupplierOutcome::Cancelled:
    case SupplierOutcome::Declined:
        giveFocus(companyBox);
        break;
    }
}
