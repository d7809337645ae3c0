// The entry dialog's return destination: the return-group options, the destination box and the
// supplier search that also serves the company box.
#include "gui/entry/entrydialog.h"

#include "core/storage/database.h"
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

QString DestinationMissingText()
{
    return QStringLiteral("반품처를 입력해야 합니다!");
}

} // namespace

void EntryDialog::ConnectDestination()
{
    // An option's click runs when it becomes the selected one, by the user or from code.
    connect(m_optionGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Option1Click(id);
    });
    // A destination check that waits for the mouse: leaving an empty destination box by pressing
    // a button shows its message when the button is let go, before the button acts.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(Command1), static_cast<QAbstractButton *>(Command2),
                               static_cast<QAbstractButton *>(Option1[0]), static_cast<QAbstractButton *>(Option1[1]),
                               static_cast<QAbstractButton *>(Option1[2])}) {
        connect(b, &QAbstractButton::released, this, [this, b] {
            if (m_destinationCheckOnRelease == b) {
                m_destinationCheckOnRelease = nullptr;
                ShowDestinationMissing();
            }
        });
    }
}

void EntryDialog::Option1Click(int index)
{
    // While an entry loads, its own destination stays.
    if (Module1.EntryEdit && FirstState)
        return;
    switch (index) {
    case 0: {
        Recordset *master = Module1.DrugMasterRs.get();
        Text1->setText(master && master->hasCurrent() ? master->text(QStringLiteral("SplName")) : QString());
        break;
    }
    case 1:
        Text1->setText(QString());
        break;
    default:
        Text1->setText(QStringLiteral("약사회"));
        break;
    }
}

EntryDialog::SupplierOutcome EntryDialog::SupplierSearch(const QString &name, const QString &code, QString *picked)
{
    std::unique_ptr<Recordset> rs = Recordset::openQuery(
        *Module1.DrugDb, QStringLiteral("Select * From SplData Where ") + ContainsCondition(QStringLiteral("splname")),
        {name});
    if (!rs->isValid()) {
        Messages().inform(this, FailureText(FailedTask::Read, rs->lastError()), QString(), MsgIcon::Critical);
        activateWindow();
        return SupplierOutcome::Cancelled;
    }
    if (!rs->isEmpty()) {
        const bool chosen = RunLookup(rs.get(), true);
        activateWindow();
        if (!chosen)
            return SupplierOutcome::Cancelled;
        if (picked)
            *picked = rs->text(QStringLiteral("splname"));
        return SupplierOutcome::Picked;
    }
    // Nothing to add when the box is empty (possible only while SplData holds no row at all).
    if (name.isEmpty())
        return SupplierOutcome::Declined;
    const bool add = Messages().ask(this, QStringLiteral("입력한 제약/도매가 없습니다! 추가하시겠습니까?"),
                                    QStringLiteral("명칭 추가"), true);
    activateWindow();
    if (!add)
        return SupplierOutcome::Declined;
    // The region (repcode) is left unset.
    if (!Module1.DrugDb->insert(QStringLiteral("SplData"),
                                {{QStringLiteral("splcode"), code}, {QStringLiteral("splname"), name}})) {
        Messages().inform(this, FailureText(FailedTask::Save, Module1.DrugDb->lastError()), QString(),
                          MsgIcon::Critical);
        activateWindow();
        return SupplierOutcome::Declined;
    }
    return SupplierOutcome::Added;
}

bool EntryDialog::Text1Key(int key)
{
    if (key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
        DestinationCheck();
        return true;
    }
    if (key == Qt::Key_Up) {
        GiveFocus(Option1[0]);
        return true;
    }
    return false; // every other key acts on the box
}

void EntryDialog::DestinationCheck()
{
    const int option = SelectedOption();
    if (option == 0 || option == 1) {
        QString picked;
        switch (SupplierSearch(Text1->text().trimmed(), option == 0 ? QStringLiteral("제약") : QStringLiteral("도매"),
                               &picked)) {
        case SupplierOutcome::Picked:
            Text1->setText(picked);
            GiveFocus(Command1);
            break;
        case SupplierOutcome::Added:
            GiveFocus(Command1);
            break;
        case SupplierOutcome::Cancelled:
        case SupplierOutcome::Declined:
            GiveFocus(Text1);
            break;
        }
    }
    // Whatever the search gave: a name in the box stands as the destination.
    if (Text1->text().trimmed().isEmpty()) {
        ShowDestinationMissing();
        GiveFocus(Text1);
    } else {
        GiveFocus(Command1);
    }
}

void EntryDialog::Text1Left()
{
    // The focus moves on all the same, to whichever control takes it, Cancel included. Escape
    // and the close box cancel without moving the focus, so they do not come here.
    QWidget *now = QApplication::focusWidget();
    if (!isVisible() || !now || now->window() != this)
        return;
    if (!Text1->text().trimmed().isEmpty())
        return;
    if (auto *button = qobject_cast<QAbstractButton *>(now); button && m_text1LeftByMouse) {
        m_destinationCheckOnRelease = button;
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            ShowDestinationMissing();
    });
}

void EntryDialog::ShowDestinationMissing()
{
    QWidget *focus = m_focused;
    Messages().inform(this, DestinationMissingText(), QString(), MsgIcon::Warning);
    activateWindow();
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
}
