#pragma once
// The names the windows look up: suppliers (SplData), the association's sub-chapters (rgCode)
// and the drug master (B_Drug) with the barcodes of its packs (DrugBarcode). A search gives a
// recordset for the lookup grid; a failure carries the Korean message and the engine's own text.
#include "core/common/result.h"
#include "core/storage/database.h"

#include <memory>
#include <optional>

class SupplierStore
{
public:
    explicit SupplierStore(Database &db) : m_db(db) { }
    // The suppliers whose name contains `text` (namematch.h).
    Result<std::unique_ptr<Recordset>> search(const QString &text);
    // Adds a supplier of the kind `code` ("제약" or "도매"); its region is left unset.
    Status add(const QString &code, const QString &name);

private:
    Database &m_db;
};

class SubChapterStore
{
public:
    explicit SubChapterStore(Database &db) : m_db(db) { }
    // The sub-chapters whose name contains `text`.
    Result<std::unique_ptr<Recordset>> search(const QString &text);

private:
    Database &m_db;
};

class DrugMasterStore
{
public:
    explicit DrugMasterStore(Database &db) : m_db(db) { }
    // The whole drug master as a table-type recordset.
    Result<std::unique_ptr<Recordset>> openAll();
    // The drugs whose name contains `text`.
    Result<std::unique_ptr<Recordset>> search(const QString &text);
    // The drugs of one drug code, exactly.
    Result<std::unique_ptr<Recordset>> pickByCode(const QString &drugCode);
    // The drug code that the standard-code list (DrugBarcode) gives a 13-digit barcode: none when
    // the barcode is not in it, an empty text when it is without a drug code.
    Result<std::optional<QString>> drugCodeOfBarcode(const QString &barcode);

private:
    Database &m_db;
};
