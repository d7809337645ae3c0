// The entry dialog's OK and Cancel, and the write of the entry into St_Drug.
#include "gui/entry/entrydialog.h"

#include "core/entries/entryvalues.h"
#include "core/storage/database.h"
#include "core/text/failuretext.h"
#include "core/text/numbers.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/main/mainwindow.h"
#include "gui/services.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

QString RangeText()
{
    return QStringLiteral("-2,147,483,648부터 2,147,483,647까지");
}

} // namespace

void EntryDialog::Command1Click()
{
    // The amounts are up to date: leaving a price or quantity box by clicking here recomputed them.
    const auto total = WholeNumber(Text2[9]->text());
    if (total && *total == 0) {
        Messages().inform(this, QStringLiteral("재고금액이 0입니다!"), QString(), MsgIcon::Warning);
        activateWindow();
        const auto price = WholeNumber(Text2[4]->text());
        GiveFocus(!price || *price == 0 ? Text2[4] : Text2[5]);
        return;
    }
    if (Text1->text().trimmed().isEmpty()) {
        Messages().inform(this, QStringLiteral("반품처를 입력해야 합니다!"), QString(), MsgIcon::Warning);
        activateWindow();
        GiveFocus(Text1);
        return;
    }
    if (!CheckNumbers())
        return;
    if (!WriteEntry())
        return;
    Module1.DialogCancelled = false;
    QDialog::accept();
}

bool EntryDialog::CheckNumbers()
{
    const EntryNumbersResult r = ReadEntryNumbers(Text2[4]->text(), Text2[5]->text(), Text2[6]->text(),
                                                  Text2[7]->text(), Text2[8]->text(), Text2[9]->text());
    QString text;
    QLineEdit *box = nullptr;
    switch (r.fault) {
    case EntryNumberFault::None:
        return true;
    case EntryNumberFault::Price:
        text = QStringLiteral("구입단가는 %1의 숫자로 입력해야 합니다!").arg(RangeText());
        box = Text2[4];
        break;
    case EntryNumberFault::Full:
        text = QStringLiteral("완포장수량은 %1의 숫자로 입력해야 합니다!").arg(RangeText());
        box = Text2[5];
        break;
    case EntryNumberFault::Opened:
        text = QStringLiteral("개봉수량은 %1의 숫자로 입력해야 합니다!").arg(RangeText());
        box = Text2[6];
        break;
    case EntryNumberFault::TotalQuantity:
        text = QStringLiteral("총수량(완포장수량 + 개봉수량)은 %1이어야 합니다! 수량을 확인하십시오.").arg(RangeText());
        box = Text2[6];
        break;
    case EntryNumberFault::AmountFull:
        text = QStringLiteral("완포장 금액은 %1이어야 합니다! 구입단가와 완포장수량을 확인하십시오.").arg(RangeText());
        box = Text2[5];
        break;
    case EntryNumberFault::AmountOpened:
        text = QStringLiteral("개봉 금액은 %1이어야 합니다! 구입단가와 개봉수량을 확인하십시오.").arg(RangeText());
        box = Text2[6];
        break;
    case EntryNumberFault::AmountTotal:
        text = QStringLiteral("합계금액은 %1이어야 합니다! 구입단가와 수량을 확인하십시오.").arg(RangeText());
        box = Text2[4];
        break;
    }
    Messages().inform(this, text, QString(), MsgIcon::Warning);
    activateWindow();
    GiveFocus(box);
    return false;
}

bool EntryDialog::WriteEntry()
{
    const EntryNumbersResult numbers = ReadEntryNumbers(Text2[4]->text(), Text2[5]->text(), Text2[6]->text(),
                                                        Text2[7]->text(), Text2[8]->text(), Text2[9]->text());
    if (numbers.fault != EntryNumberFault::None)
        return false; // CheckNumbers told the user already

    EntryTexts texts;
    texts.drugName = Text2[1]->text();
    texts.company = Text2[2]->text();
    texts.drugCode = Text2[0]->text();
    texts.unit = Text2[3]->text();
    texts.returnGroup = SelectedOption();
    texts.destination = Text1->text();
    texts.expiry = MaskEdBox1->maskedText();
    texts.purchase = MaskEdBox2->maskedText();

    MainWindow *main = MainWindow::instance();
    Database &db = *Module1.DrugDb;
    const QString table = QStringLiteral("St_Drug");
    qint64 rowid = -1;
    if (Module1.EntryEdit) {
        // The entry that was loaded: the current row of the list, whichever row set it presents,
        // and only while it still holds what the list showed.
        Recordset *shown = main ? main->Data2 : nullptr;
        const auto outcome = shown ? shown->updateCurrent(EntryFieldValues(texts, numbers.values, std::nullopt))
                                   : Recordset::RowWrite::Failed;
        if (outcome == Recordset::RowWrite::ChangedElsewhere) {
            // Another program changed or removed the entry meanwhile: nothing is written, the
            // list shows the entries as they are now, and this opening ends as cancelled, since
            // the entry it loaded is no more.
            main->ListChangedElsewhere(this);
            reject();
            return false;
        }
        if (outcome == Recordset::RowWrite::Failed) {
            Messages().inform(this,
                              shown ? FailureText(FailedTask::Save, db.lastError())
                                    : QStringLiteral("고칠 약품을 찾을 수 없습니다."),
                              QString(), MsgIcon::Critical);
            activateWindow();
            return false;
        }
        rowid = shown->currentRowid();
    } else {
        QString splcode = QLatin1String("");
        if (!Module1.EntryManual && Module1.DrugMasterRs && Module1.DrugMasterRs->hasCurrent())
            splcode = Module1.DrugMasterRs->text(QStringLiteral("splcode"));
        const auto added = db.insert(table, EntryFieldValues(texts, numbers.values, splcode));
        if (!added) {
            Messages().inform(this, FailureText(FailedTask::Save, db.lastError()), QString(), MsgIcon::Critical);
            activateWindow();
            return false;
        }
        rowid = *added;
    }

    // The list shows the whole table again, with the entry just written as its current row.
    Recordset *stock = Module1.StockRs.get();
    stock->requery();
    stock->makeCurrentByRowid(rowid);
    if (main) {
        main->SetData2(stock);
        if (main->Text3)
            main->Text3->setText(QString());
    }
    return true;
}

void EntryDialog::reject()
{
    Module1.DialogCancelled = true;
    QDialog::reject();
}
