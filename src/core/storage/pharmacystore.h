#pragma once
// The pharmacy's details: the one row of PharmInfo.
#include "core/common/result.h"
#include "core/storage/database.h"

#include <memory>

// The details as typed, before they are trimmed and cut to their stored widths.
struct PharmacyInput {
    QString pharmacyName;
    QString pharmacistName;
    QString license; // digits, at most five: padded on the left with "0" to five
    QString tel;
    QString address;
    QString bankName;
    QString accountHolder;
    QString accountNumber;
    QString subChapterCode; // stored as it is
    QString chapterName;
    QString subChapterName;
};

class PharmacyStore
{
public:
    explicit PharmacyStore(Database &db) : m_db(db) { }

    // The details as a table-type recordset (none stored yet: no row).
    Result<std::unique_ptr<Recordset>> open();
    // Stores the details over the first row of `stored` (opened by open()), or as a new row when
    // there is none, each text trimmed and cut to its width in bytes; `stored` reads them again.
    // A license longer than five characters is refused. The failure's message is "저장이 취소되었습니다."
    // with the engine's text, if any.
    Status save(Recordset &stored, const PharmacyInput &input);

private:
    Database &m_db;
};
