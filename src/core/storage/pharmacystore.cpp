#include "core/storage/pharmacystore.h"

#include "core/storage/tables.h"
#include "core/text/bytetext.h"
#include "core/text/failuretext.h"

namespace {

// Every column gets a text, an empty one where nothing was entered: never a null.
QVariant storedValue(const QString &text)
{
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// A typed text trimmed and cut to `width` bytes.
QVariant fitted(const QString &text, int width)
{
    return storedValue(fitToBytes(text.trimmed(), width));
}

} // namespace

Result<std::unique_ptr<Recordset>> PharmacyStore::open()
{
    auto rs = Recordset::openTable(m_db, Table::pharmacy());
    if (!rs->isValid())
        return Failure {failureText(FailedTask::Read, rs->lastError()), rs->lastError()};
    return rs;
}

Status PharmacyStore::save(Recordset &stored, const PharmacyInput &input)
{
    const QString cancelled = QStringLiteral("저장이 취소되었습니다.");
    const QString license = input.license.trimmed();
    if (license.size() > 5)
        return Failure {cancelled, QString()};
    const FieldValues values = {
        {QStringLiteral("pName"), fitted(input.pharmacyName, 20)},
        {QStringLiteral("Name"), fitted(input.pharmacistName, 20)},
        {Column::subChapterCode(), storedValue(input.subChapterCode)},
        {QStringLiteral("jibuname"), fitted(input.chapterName, 4)},
        {Column::subChapterName(), fitted(input.subChapterName, 12)},
        {QStringLiteral("license"),
         storedValue(QString(5 - license.size(), QLatin1Char('0')) + fitToBytes(license, 5))},
        {QStringLiteral("tel"), fitted(input.tel, 15)},
        {QStringLiteral("Address"), fitted(input.address, 100)},
        {QStringLiteral("bkName"), fitted(input.bankName, 10)},
        {QStringLiteral("bkMaster"), fitted(input.accountHolder, 20)},
        {QStringLiteral("bkNumber"), fitted(input.accountNumber, 20)},
    };
    bool ok = false;
    if (stored.recordCount() > 0) {
        stored.moveFirst();
        const qint64 rowid = stored.currentRowid();
        ok = rowid >= 0 && m_db.update(Table::pharmacy(), rowid, values);
    } else {
        ok = m_db.insert(Table::pharmacy(), values).has_value();
    }
    if (!ok) {
        const QString original = m_db.lastError();
        return Failure {original.isEmpty() ? cancelled : failureText(cancelled, original), original};
    }
    // The shown details are the stored ones. The details are stored even when they cannot be read
    // again; that failure is the one told.
    return stored.requery();
}
