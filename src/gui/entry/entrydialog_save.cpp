// The entry dialog's OK and Cancel, and the write of the entry through the entry store.
#include "gui/entry/entrydialog.h"

#include "core/entries/entryvalues.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/storage/tables.h"
#include "core/text/failuretext.h"
#include "core/text/numbers.h"
#include "gui/appcontext.h"
#include "gui/entry/datebox.h"
#include "gui/services.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

QString rangeText()
{
    return QStringLiteral("-2,147,483,648부터 2,147,483,647까지");
}

} // namespace

void EntryDialog::confirmEntry()
{
    // The amounts are up to date: leaving a price or quantity box by clicking here recomputed them.
    const auto total = wholeNumber(totalAmountBox->text());
    if (total && *total == 0) {
        m_context.messages().inform(this, QStringLiteral("재고금액이 0입니다!"), QString(), MsgIcon::Warning);
        activateWindow();
        const auto price = wholeNumber(priceBox->text());
        giveFocus(!price || *price == 0 ? priceBox : fullPacksBox);
        return;
    }
    if (destinationBox->text().trimmed().isEmpty()) {
        m_context.messages().inform(this, QStringLiteral("반품처를 입력해야 합니다!"), QString(), MsgIcon::Warning);
        activateWindow();
        giveFocus(destinationBox);
        return;
    }
    if (!checkNumbers())
        return;
    if (!writeEntry())
        return;
    QDialog::accept();
}

bool EntryDialog::checkNumbers()
{
    const EntryNumbersResult r
        = readEntryNumbers(priceBox->text(), fullPacksBox->text(), openedBox->text(), fullAmountBox->text(),
                           openedAmountBox->text(), totalAmountBox->text());
    QString text;
    QLineEdit *box = nullptr;
    switch (r.fault) {
    case EntryNumberFault::None:
        return true;
    case EntryNumberFault::Price:
        text = QStringLiteral("구입단가는 %1의 숫자로 입력해야 합니다!").arg(rangeText());
        box = priceBox;
        break;
    case EntryNumberFault::Full:
        text = QStringLiteral("완포장수량은 %1의 숫자로 입력해야 합니다!").arg(rangeText());
        box = fullPacksBox;
        break;
    case EntryNumberFault::Opened:
        text = QStringLiteral("개봉수량은 %1의 숫자로 입력해야 합니다!").arg(rangeText());
        box = openedBox;
        break;
    case EntryNumberFault::TotalQuantity:
        text = QStringLiteral("총수량(완포장수량 + 개봉수량)은 %1이어야 합니다! 수량을 확인하십시오.").arg(rangeText());
        box = openedBox;
        break;
    case EntryNumberFault::AmountFull:
        text = QStringLiteral("완포장 금액은 %1이어야 합니다! 구입단가와 완포장수량을 확인하십시오.").arg(rangeText());
        box = fullPacksBox;
        break;
    case EntryNumberFault::AmountOpened:
        text = QStringLiteral("개봉 금액은 %1이어야 합니다! 구입단가와 개봉수량을 확인하십시오.").arg(rangeText());
        box = openedBox;
        break;
    case EntryNumberFault::AmountTotal:
        text = QStringLiteral("합계금액은 %1이어야 합니다! 구입단가와 수량을 확인하십시오.").arg(rangeText());
        box = priceBox;
        break;
    }
    m_context.messages().inform(this, text, QString(), MsgIcon::Warning);
    activateWindow();
    giveFocus(box);
    return false;
}

bool EntryDialog::writeEntry()
{
    const EntryNumbersResult numbers
        = readEntryNumbers(priceBox->text(), fullPacksBox->text(), openedBox->text(), fullAmountBox->text(),
                           openedAmountBox->text(), totalAmountBox->text());
    if (numbers.fault != EntryNumberFault::None)
        return false; // checkNumbers told the user already

    EntryTexts texts;
    texts.drugName = drugNameBox->text();
    texts.company = companyBox->text();
    texts.drugCode = drugCodeBox->text();
    texts.unit = unitBox->text();
    texts.returnGroup = selectedReturnGroup();
    texts.destination = destinationBox->text();
    texts.expiry = expiryDateBox->maskedText();
    texts.purchase = purchaseDateBox->maskedText();

    EntryStore entries(*m_context.database, &m_context.entrySummaries);
    qint64 rowid = -1;
    if (isChange()) {
        // The entry that was loaded, and only while the stored row still holds what the list
        // showed.
        if (!m_changing) {
            m_context.messages().inform(this, QStringLiteral("고칠 약품을 찾을 수 없습니다."), QString(),
                                        MsgIcon::Critical);
            activateWindow();
            return false;
        }
        // A change keeps the drug master's company code that the entry was made with.
        const Entry updated = dialogEntry(texts, numbers.values, m_changing->companyCode);
        const Result<bool> written = entries.change(m_changing->rowid, *m_changing, updated);
        if (written && !written.value()) {
            // Another program changed or removed the entry meanwhile: nothing is written, the
            // list shows the entries as they are now, and this opening ends as cancelled, since
            // the entry it loaded is no more.
            emit entryChangedElsewhere(this);
            reject();
            return false;
        }
        if (!written) {
            m_context.messages().inform(this, written.message(), QString(), MsgIcon::Critical);
            activateWindow();
            return false;
        }
        rowid = m_changing->rowid;
    } else {
        QString splcode = QLatin1String("");
        if (!isTyped() && m_context.drugMaster && m_context.drugMaster->hasCurrent())
            splcode = m_context.drugMaster->text(Column::companyCode());
        const Result<qint64> added = entries.add(dialogEntry(texts, numbers.values, splcode));
        if (!added) {
            m_context.messages().inform(this, added.message(), QString(), MsgIcon::Critical);
            activateWindow();
            return false;
        }
        rowid = added.value();
    }

    // The list shows the whole table again, with the entry just written as its current row.
    // The entry is stored either way; a list that cannot be read again is told, not shown empty.
    Recordset *stock = m_context.entries.get();
    if (showFailure(m_context.messages(), this,
                    EntryStore(*m_context.database, &m_context.entrySummaries).reread(*stock)))
        stock->makeCurrentByRowid(rowid);
    emit entrySaved(rowid);
    return true;
}

void EntryDialog::reject()
{
    QDialog::reject();
}
