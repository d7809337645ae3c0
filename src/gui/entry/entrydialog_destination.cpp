// The entry dialog's return destination: the return-group options, the destination box and the
// supplier search that also serves the company box.
#include "gui/entry/entrydialog.h"

#include "core/storage/database.h"
#include "core/storage/lookupstores.h"
#include "core/storage/tables.h"
#include "core/text/failuretext.h"
#include "gui/appcontext.h"
#include "gui/lookup/lookupdialog.h"
#include "gui/services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

QString destinationMissingText()
{
    return QStringLiteral("반품처를 입력해야 합니다!");
}

} // namespace

void EntryDialog::connectDestination()
{
    // An option's click runs when it becomes the selected one, by the user or from code.
    connect(m_optionGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            chooseReturnGroup(id);
    });
    // A destination check that waits for the mouse: leaving an empty destination box by pressing
    // a button shows its message when the button is let go, before the button acts.
    for (QAbstractButton *b :
         {static_cast<QAbstractButton *>(saveEntryButton), static_cast<QAbstractButton *>(cancelEntryButton),
          static_cast<QAbstractButton *>(manufacturerButton), static_cast<QAbstractButton *>(wholesalerButton),
          static_cast<QAbstractButton *>(associationButton)}) {
        connect(b, &QAbstractButton::released, this, [this, b] {
            if (m_destinationCheckOnRelease == b) {
                m_destinationCheckOnRelease = nullptr;
                showDestinationMissing();
            }
        });
    }
}

void EntryDialog::chooseReturnGroup(int index)
{
    // While an entry loads, its own destination stays.
    if (isChange() && m_loadPending)
        return;
    switch (index) {
    case 0: {
        Recordset *master = m_context.drugMaster.get();
        destinationBox->setText(master && master->hasCurrent() ? master->text(QStringLiteral("SplName")) : QString());
        break;
    }
    case 1:
        destinationBox->setText(QString());
        break;
    default:
        destinationBox->setText(QStringLiteral("약사회"));
        break;
    }
}

EntryDialog::SupplierOutcome EntryDialog::supplierSearch(const QString &name, const QString &code, QString *picked)
{
    SupplierStore suppliers(*m_context.database);
    auto found = suppliers.search(name);
    if (!found) {
        m_context.messages().inform(this, found.message(), QString(), MsgIcon::Critical);
        activateWindow();
        return SupplierOutcome::Cancelled;
    }
    const std::unique_ptr<Recordset> rs = std::move(found).value();
    if (!rs->isEmpty()) {
        const bool chosen = runLookup(rs.get(), true);
        activateWindow();
        if (!chosen)
            return SupplierOutcome::Cancelled;
        if (picked)
            *picked = rs->text(Column::supplierName());
        return SupplierOutcome::Picked;
    }
    // Nothing to add when the box is empty (possible only while there is no supplier at all).
    if (name.isEmpty())
        return SupplierOutcome::Declined;
    const bool add = m_context.messages().ask(this, QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"),
                                              QStringLiteral("명칭 추가"), true);
    activateWindow();
    if (!add)
        return SupplierOutcome::Declined;
    // The region (repcode) is left unset.
    const Status added = suppliers.add(code, name);
    if (!added) {
        m_context.messages().inform(this, added.message(), QString(), MsgIcon::Critical);
        activateWindow();
        return SupplierOutcome::Declined;
    }
    return SupplierOutcome::Added;
}

bool EntryDialog::destinationKey(int key)
{
    if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
        destinationCheck();
        return true;
    }
    if (key == Qt::Key_Up) {
        giveFocus(manufacturerButton);
        return true;
    }
    return false; // every other key acts on the box
}

void EntryDialog::destinationCheck()
{
    const int option = selectedReturnGroup();
    if (option == 0 || option == 1) {
        QString picked;
        switch (supplierSearch(destinationBox->text().trimmed(),
                               option == 0 ? QStringLiteral("제약") : QStringLiteral("도매"), &picked)) {
        case SupplierOutcome::Picked:
            destinationBox->setText(picked);
            giveFocus(saveEntryButton);
            break;
        case SupplierOutcome::Added:
            giveFocus(saveEntryButton);
            break;
        case SupplierOutcome::Cancelled:
        case SupplierOutcome::Declined:
            giveFocus(destinationBox);
            break;
        }
    }
    // Whatever the search gave: a name in the box stands as the destination.
    if (destinationBox->text().trimmed().isEmpty()) {
        showDestinationMissing();
        giveFocus(destinationBox);
    } else {
        giveFocus(saveEntryButton);
    }
}

void EntryDialog::destinationLeft()
{
    // The focus moves on all the same, to whichever control takes it, Cancel included. Escape
    // and the close box cancel without moving the focus, so they do not come here.
    QWidget *now = QApplication::focusWidget();
    if (!isVisible() || !now || now->window() != this)
        return;
    if (!destinationBox->text().trimmed().isEmpty())
        return;
    if (auto *button = qobject_cast<QAbstractButton *>(now); button && m_destinationLeftByMouse) {
        m_destinationCheckOnRelease = button;
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            showDestinationMissing();
    });
}

void EntryDialog::showDestinationMissing()
{
    QWidget *focus = m_focused;
    m_context.messages().inform(this, destinationMissingText(), QString(), MsgIcon::Warning);
    activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}
