/*
 * Builds submission packages from generated data. open() prepares a data folder and keeps its
 * working database open; make() then replaces the pharmacy and entry rows in one transaction,
 * commits, and passes the file paths to buildPackageFiles(). open() must have succeeded before
 * make(), which works on the database and folder set there. Failures return false with the reason
 * in `error`, which must point to a string.
 */
#include "packagemaker.h"

#include "core/entries/entryvalues.h"
#include "core/package/package.h"
#include "core/storage/database.h"
#include "core/storage/entrystore.h"
#include "core/storage/schema.h"

#include <QDir>

// Defined here because the header only declares Database, and unique_ptr needs the complete type
// to delete it.
PackageMaker::PackageMaker() = default;
PackageMaker::~PackageMaker() = default;

QStringList PackageMaker::companies()
{
    return {QStringLiteral("한미약품"), QStringLiteral("종근당"),   QStringLiteral("대웅제약"),
            QStringLiteral("유한양행"), QStringLiteral("동아제약"), QStringLiteral("녹십자"),
            QStringLiteral("일동제약"), QStringLiteral("보령"),     QStringLiteral("광동제약")};
}

bool PackageMaker::open(const QString &workFolder, QString *error)
{
    m_folder = workFolder;
    if (Status prepared = prepareDataFolder(workFolder); !prepared) {
        *error = prepared.failure().text();
        return false;
    }
    m_db = std::make_unique<Database>();
    if (Status opened = m_db->open(QDir(workFolder).filePath(QString::fromLatin1(kWorkingDatabaseFile))); !opened) {
        *error = opened.failure().text();
        return false;
    }
    return true;
}

bool PackageMaker::make(const QString &outFolder, const QString &license, int entries, int variant, QString *error)
{
    static const QStringList chapters = {QStringLiteral("서울"), QStringLiteral("경기")};
    static const QStringList subChapters
        = {QStringLiteral("서초구"), QStringLiteral("강남구"), QStringLiteral("수원시"), QStringLiteral("성남시")};
    // The order of both lists matters: sub-chapters 0 and 1 belong to the first chapter, 2 and 3
    // to the second. License 00007 gives n = 7, index 7 % 4 = 3 (성남시) and chapter 3 / 2 = 1 (경기).
    const int n = license.right(3).toInt();
    const QString sub = subChapters.at(n % subChapters.size());
    const QString chapter = chapters.at((n % subChapters.size()) / 2);
    const QStringList names = companies();
    if (Status begun = m_db->transaction(); !begun) {
        *error = begun.failure().text();
        return false;
    }
    auto fail = [&](const QString &text) {
        m_db->rollback();
        *error = text;
        return false;
    };
    // The database is reused between calls, so rows of the previous package must go first.
    if (Status s = m_db->execute(QStringLiteral("DELETE FROM St_Drug")); !s)
        return fail(s.failure().text());
    if (Status s = m_db->execute(QStringLiteral("DELETE FROM PharmInfo")); !s)
        return fail(s.failure().text());
    if (Status s = m_db->execute(QStringLiteral("INSERT INTO PharmInfo (pName, Name, license, tel, Address, bkName, "
                                                "bkMaster, bkNumber, jibuname, bunName, rgCode) VALUES (?, ?, ?, "
                                                "'02-123-4567', ?, '국민은행', ?, '123-45-678', ?, ?, ?)"),
                                 {QStringLiteral("%1약국").arg(license), QStringLiteral("홍길동"), license,
                                  QStringLiteral("%1 %2 1번길").arg(chapter, sub), QStringLiteral("홍길동"), chapter,
                                  sub, QStringLiteral("R%1").arg(n % subChapters.size())});
        !s)
        return fail(s.failure().text());
    for (int i = 1; i <= entries; ++i) {
        EntryTexts t;
        t.drugName = QStringLiteral("약품%1정").arg(i % 500);
        t.company = names.at(i % names.size());
        // Names and codes repeat after 500 entries: 1 and 501 both get 600000001.
        t.drugCode = QStringLiteral("6%1").arg(i % 500, 8, 10, QLatin1Char('0'));
        t.unit = QStringLiteral("T");
        t.returnGroup = 2;
        t.destination = QStringLiteral("약사회");
        t.expiry = QStringLiteral("2027-01-31");
        t.purchase = QStringLiteral("2025-03-02");
        EntryNumbers v;
        v.cost = 100 + (i * 37) % 900;
        // Only this count depends on `variant`, and variants 4 apart give equal quantities. Entry
        // 1 costs 137; variant 0 gives 1 full and 2 opened packs, amount 411, and variant 1 gives
        // 2 and 2, amount 548.
        v.fullPacks = (i + variant) % 4;
        v.openedPacks = (i % 3) + 1;
        v.totalPacks = v.fullPacks + v.openedPacks;
        v.fullPacksAmount = v.cost * v.fullPacks;
        v.openedPacksAmount = v.cost * v.openedPacks;
        v.amount = v.fullPacksAmount + v.openedPacksAmount;
        // The 9 equals the number of companies, so a company keeps the same C code throughout.
        if (const Result<qint64> added = EntryStore(*m_db).add(dialogEntry(t, v, QStringLiteral("C%1").arg(i % 9)));
            !added)
            return fail(added.failure().text());
    }
    // The build below gets the database by path, not through this connection, so the rows must be
    // committed before it.
    if (Status s = m_db->commit(); !s)
        return fail(s.failure().text());

    PackageInput in;
    in.workingDatabase = QDir(m_folder).filePath(QString::fromLatin1(kWorkingDatabaseFile));
    in.templateFile = QDir(m_folder).filePath(QString::fromLatin1(kTemplateFile));
    in.dataFolder = m_folder;
    in.packageDir = outFolder;
    in.license = license;
    const Result<PackageFiles> built = buildPackageFiles(in);
    if (!built) {
        *error = built.failure().text();
        return false;
    }
    m_lastDatabase = built->database;
    return true;
}
