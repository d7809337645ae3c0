/*
 * Fills a new working database with made-up but plausible data, drawn from one seeded random
 * generator. The supplied lists are first reduced to name stems, makers and wholesalers, which
 * made-up names then extend. From these come the drugs, which are stored and also kept in memory,
 * because each entry copies its name, maker, unit and price from one of them. All table changes
 * run in one transaction, so a failure on the way leaves none of them behind. The order of the
 * random draws matters: one draw more or less changes everything generated after it.
 */
#pragma once
// A large, realistic data folder for the benchmarks: a working database whose drug master holds
// 60,000 drugs and whose entries table holds 10,000 entries over the three return groups and a
// few hundred destinations. Names are composed from the supplied drug master, the supplied
// supplier names and lists of syllables, forms, strengths and wholesaler words, so that they have
// the lengths and the spread of real ones. The same seed always gives the same folder.
#include "core/storage/database.h"
#include "core/storage/schema.h"
#include "core/text/csv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <random>

// There must be at least one drug if there are any entries, since every entry picks one.
struct BenchDataSize {
    int drugs = 60000;
    int entries = 10000;
};

namespace benchdata {

// Reads a CSV file from the program's resources without its header row. One that can't be opened
// gives an empty list, not an error, and short rows are left in, so callers check the row length.
inline QList<QStringList> readSupplied(const char *resource)
{
    QFile f(QString::fromLatin1(resource));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows = parseCsv(f.readAll());
    if (!rows.isEmpty())
        rows.removeFirst(); // the header
    return rows;
}

// The weight is a share of the sum of all weights. That sum is 100 at present, so each reads as a
// percentage, but the drawing adds them up itself and works with another sum too.
struct Form {
    const char *word;
    const char *unit;
    int weight;
};

// The forms of a drug, with the unit in which it is counted and how common each is.
inline const Form kForms[] = {
    {"정", "정", 46},        {"캡슐", "캡슐", 12}, {"서방정", "정", 5},   {"필름코팅정", "정", 6},
    {"연질캡슐", "캡슐", 3}, {"츄정", "정", 2},    {"시럽", "mL", 5},     {"현탁액", "mL", 2},
    {"액", "병", 2},         {"주", "바이알", 4},  {"주사액", "앰플", 3}, {"연고", "관", 3},
    {"크림", "관", 2},       {"점안액", "병", 2},  {"과립", "포", 2},     {"산", "포", 1},
};

} // namespace benchdata

// Creates the folder (working database and template) and fills it. Gives an empty text on
// success, else the reason. An existing working database in the folder is replaced.
inline QString makeBenchData(const QString &folder, BenchDataSize size = {}, unsigned seed = 20240729)
{
    using namespace benchdata;
    QFile::remove(QDir(folder).filePath(QLatin1String(kWorkingDatabaseFile)));
    QString err = prepareDataFolder(folder).message();
    if (!err.isEmpty())
        return err;
    Database db;
    if (!db.open(QDir(folder).filePath(QStringLiteral("st_drug"))))
        return db.lastError();

    std::mt19937 rng(seed);
    // Gives a reference into the list, not a copy, so the list must outlive its use. The list must
    // not be empty, or the range of the draw would be invalid.
    auto pick = [&rng](const auto &list) -> const auto &
    {
        return list.at(std::uniform_int_distribution<qsizetype>(0, list.size() - 1)(rng));
    };
    // Draws 0 to 99, so chance(30) holds for 0 to 29, that is 30 times in 100.
    auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };

    // Stems of real brand and ingredient names: the supplied names up to their form word.
    const QList<QStringList> master = readSupplied(":/data/b_drug.csv");
    const QList<QStringList> suppliers = readSupplied(":/data/spldata.csv");
    // Matches from the first form word to the end of the name, so "아모정500mg" leaves "아모". A name
    // that begins with such a syllable leaves nothing and is dropped by the length check below.
    static const QRegularExpression formWord(QStringLiteral(
        "(필름코팅정|서방정|연질캡슐|츄정|정|캡슐|시럽|현탁액|점안액|액|주사액|주|연고|크림|과립|산|겔|패취).*$"));
    QSet<QString> stemSet;
    QSet<QString> companySet;
    for (const QStringList &row : master) {
        if (row.size() < 6)
            continue;
        QString stem = row.at(1);
        stem.remove(formWord);
        if (stem.size() >= 2)
            stemSet.insert(stem);
        companySet.insert(row.at(2));
    }
    QStringList wholesalers;
    for (const QStringList &row : suppliers) {
        if (row.size() < 3)
            continue;
        // Rows marked as makers join the companies found in the drug master; all others count as
        // wholesalers.
        if (row.at(0) == QStringLiteral("제약"))
            companySet.insert(row.at(2));
        else
            wholesalers << row.at(2);
    }
    QStringList stems(stemSet.begin(), stemSet.end());
    QStringList companies(companySet.begin(), companySet.end());
    // The order of a QSet can differ from one run to the next. Without sorting, the same random
    // index would pick another name each time, and a company's code, which comes from its
    // position, would change too.
    stems.sort();
    companies.sort();

    // Made-up stems from syllables, so that the master is not the same few hundred names over.
    const QStringList heads
        = {"아모", "로수", "메트", "글리", "세파", "레보", "클라", "텔미", "올메", "발사", "에스", "판토",
           "라베", "리피", "아토", "칸데", "이르", "피타", "에제", "로사", "트라", "디클", "이부", "나프",
           "세레", "몬테", "레바", "모사", "돔페", "오메", "란소", "파모", "시메", "니페", "베타", "카르",
           "프레", "덱사", "히드", "클로", "알프", "탐스", "피나", "두타", "솔리", "미라", "도네", "메만"};
    const QStringList middles
        = {"디", "바", "로", "코", "트", "페", "나", "란", "졸", "린", "미", "사", "테", "프", "스", ""};
    const QStringList tails
        = {"핀", "탄", "틴", "졸", "민", "락", "론", "텍", "신", "딘", "렌", "펜", "솔", "놀", "릴", "맥스"};
    // The empty middle also allows short names, such as "아모" + "" + "핀". Repeats are not removed;
    // they only make a stem a little more likely.
    for (int i = 0; i < 1500; ++i)
        stems << pick(heads) + pick(middles) + pick(tails);

    // Wholesalers: the supplied ones and names made of a place and a trade word.
    const QStringList places
        = {"서울", "부산", "대구", "인천", "광주", "대전", "울산", "경기", "강원", "충북", "충남", "전북", "전남",
           "경북", "경남", "제주", "수원", "성남", "청주", "천안", "전주", "포항", "창원", "김해", "안산", "안양"};
    const QStringList trades = {"약품", "팜", "메디칼", "의약", "약업", "팜텍", "헬스케어", "메디팜"};
    QSet<QString> wholesalerSet(wholesalers.begin(), wholesalers.end());
    // Taken before the made-up names are added, so that the SplData insert further down can tell
    // the two kinds apart.
    const QStringList suppliedWholesalers = wholesalers;
    for (const QString &p : places)
        for (const QString &t : trades)
            if (!wholesalerSet.contains(p + t)) {
                wholesalers << p + t;
                wholesalerSet.insert(p + t);
            }

    const int strengths[] = {1, 2, 5, 10, 20, 25, 40, 50, 80, 100, 120, 125, 150, 200, 250, 300, 400, 500, 850, 1000};
    int formWeights = 0;
    for (const Form &f : kForms)
        formWeights += f.weight;

    // A single transaction also spares the database a commit for every inserted row, which would
    // be very slow with tens of thousands of them.
    if (!db.transaction())
        return db.lastError();
    // Every failure between here and the commit must leave through this, so that the transaction
    // is not left open.
    auto fail = [&db](const QString &what) {
        db.rollback();
        return what;
    };
    QSqlQuery q(db.handle());
    if (!q.exec(QStringLiteral("DELETE FROM B_Drug")))
        return fail(q.lastError().text());

    // What the entries need to know of a drug, kept so that they agree with the B_Drug rows
    // without reading them back.
    struct Drug {
        QString code, name, company, unit, splcode;
        int price;
    };
    QList<Drug> drugs;
    drugs.reserve(size.drugs);
    if (!q.prepare(QStringLiteral("INSERT INTO B_Drug (DrugCode, EtcName, SplName, EffctName, IsPrice, splcode) "
                                  "VALUES (?, ?, ?, ?, ?, ?)")))
        return fail(q.lastError().text());
    // The median is e^5.5, about 245, with a long tail of expensive drugs.
    std::lognormal_distribution<double> priceDist(5.5, 1.3);
    for (int i = 0; i < size.drugs; ++i) {
        // Weighted choice: each form's weight is taken off the draw until the rest falls within
        // one. A draw of 50 passes the first form (46), leaving 4, which is below 12, so the
        // second form is chosen.
        int w = std::uniform_int_distribution<int>(0, formWeights - 1)(rng);
        const Form *form = &kForms[0];
        for (const Form &f : kForms) {
            if (w < f.weight) {
                form = &f;
                break;
            }
            w -= f.weight;
        }
        // The index is drawn by hand instead of with pick() because the company's code is made
        // from it below.
        const qsizetype companyIndex = std::uniform_int_distribution<qsizetype>(0, companies.size() - 1)(rng);
        const QString company = companies.at(companyIndex);
        QString name = pick(stems) + QString::fromUtf8(form->word);
        // Forms counted in tablets or capsules always get a strength; the others get one 30 times
        // in 100.
        const bool countable = QString::fromUtf8(form->unit) == QStringLiteral("정")
            || QString::fromUtf8(form->unit) == QStringLiteral("캡슐");
        if (countable || chance(30))
            name += QString::number(strengths[std::uniform_int_distribution<size_t>(0, std::size(strengths) - 1)(rng)])
                + QStringLiteral("mg");
        if (chance(35)) // a generic carries its maker's short name
            name += QLatin1Char('(')
                + QString(company).remove(QStringLiteral("제약")).remove(QStringLiteral("한국")).left(3)
                + QLatin1Char(')');
        Drug d;
        // 7919 shares no factor with 300,000,000, so codes don't repeat below that many drugs, and
        // all have nine digits. Drug 1 gets 600007919; drug 40,000 wraps round to 616760000. The
        // 64-bit product matters, as an int would overflow past drug 271,181.
        d.code = QString::number(600000000 + (static_cast<qint64>(i) * 7919) % 300000000);
        d.name = name;
        d.company = company;
        d.unit = QString::fromUtf8(form->unit);
        // The position counted from 1, padded to four digits: index 244 gives "0245".
        d.splcode = QStringLiteral("%1").arg(companyIndex + 1, 4, 10, QLatin1Char('0'));
        // Rounded down to a multiple of 5, then kept between 5 and 250,000: 247.8 becomes 245.
        d.price = std::clamp(static_cast<int>(priceDist(rng)) / 5 * 5, 5, 250000);
        // The values are bound by position, so their order must follow the column list of the
        // INSERT; the unit goes into EffctName.
        q.addBindValue(d.code);
        q.addBindValue(d.name);
        q.addBindValue(d.company);
        q.addBindValue(d.unit);
        q.addBindValue(d.price);
        q.addBindValue(d.splcode);
        if (!q.exec())
            return fail(q.lastError().text());
        drugs.append(std::move(d));
    }

    if (!q.prepare(QStringLiteral("INSERT INTO SplData (splcode, splname) VALUES ('도매', ?)")))
        return fail(q.lastError().text());
    for (const QString &name : wholesalers) {
        if (suppliedWholesalers.contains(name))
            continue;
        q.addBindValue(name);
        if (!q.exec())
            return fail(q.lastError().text());
    }

    if (!q.prepare(
            QStringLiteral("INSERT INTO St_Drug (EtcName, DrugCode, SplName, splcode, Unit, Cost, stUnitA, stUnitP, "
                           "stUnitT, TimeDate, tmType, tmName, Price, Price_A, Price_P, indate) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return fail(q.lastError().text());
    // The destinations in use: about a hundred and fifty makers and some wholesalers.
    const QStringList usedWholesalers = wholesalers.mid(0, 120);
    // Both years are included. Days stop at 28, so the date exists in every month, February too.
    auto date = [&](int fromYear, int toYear) {
        const int y = std::uniform_int_distribution<int>(fromYear, toYear)(rng);
        const int m = std::uniform_int_distribution<int>(1, 12)(rng);
        const int d = std::uniform_int_distribution<int>(1, 28)(rng);
        return QStringLiteral("%1-%2-%3").arg(y).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < size.entries; ++i) {
        const Drug &d = drugs.at(std::uniform_int_distribution<qsizetype>(0, drugs.size() - 1)(rng));
        // Half of the entries go back to the drug's own maker, 35 in 100 to a wholesaler and the
        // remaining 15 to the association.
        const int group = std::uniform_int_distribution<int>(0, 99)(rng);
        QString type, destination;
        if (group < 50) {
            type = QStringLiteral("제조사");
            destination = d.company;
        } else if (group < 85) {
            type = QStringLiteral("도매상");
            destination = pick(usedWholesalers);
        } else {
            type = QStringLiteral("약사회");
            destination = QStringLiteral("약사회");
        }
        const bool manual = chance(3); // typed by hand: no company code, sometimes no drug code
        // Full packs come as 30 to 300 units in steps of 30.
        const qint64 full = chance(40) ? std::uniform_int_distribution<int>(1, 10)(rng) * 30 : 0;
        qint64 opened = chance(80) ? std::uniform_int_distribution<int>(1, 99)(rng) : 0;
        // Both amounts are 0 in about 12 of 100 draws (60% of 20%); one opened unit then keeps the
        // entry from being empty.
        if (full == 0 && opened == 0)
            opened = 1;
        const qint64 cost = d.price;
        q.addBindValue(d.name.left(40));
        // The second draw is made only for manual entries, so about half of them lack the drug
        // code.
        q.addBindValue(manual && chance(50) ? QStringLiteral("") : d.code);
        q.addBindValue(d.company);
        q.addBindValue(manual ? QStringLiteral("") : d.splcode);
        q.addBindValue(d.unit);
        q.addBindValue(cost);
        q.addBindValue(full);
        q.addBindValue(opened);
        q.addBindValue(full + opened);
        q.addBindValue(chance(90) ? date(2023, 2027) : QStringLiteral(""));
        q.addBindValue(type);
        // Makers whose names share their first ten characters become one destination here.
        q.addBindValue(destination.left(10));
        // The total equals the two partial amounts below: at a price of 245 with 60 full and 15
        // opened units, 18,375 = 14,700 + 3,675.
        q.addBindValue(cost * (full + opened));
        q.addBindValue(cost * full);
        q.addBindValue(cost * opened);
        q.addBindValue(chance(70) ? date(2021, 2024) : QStringLiteral(""));
        if (!q.exec())
            return fail(q.lastError().text());
    }

    // Leaves exactly one pharmacy record. If the DELETE fails the INSERT is not tried, so the
    // error reported belongs to the statement that failed.
    if (!q.exec(QStringLiteral("DELETE FROM PharmInfo"))
        || !q.exec(QStringLiteral(
            "INSERT INTO PharmInfo (pName, Name, license, tel, Address, bkName, bkMaster, bkNumber, jibuname, bunName, "
            "rgCode) VALUES ('행복약국', '홍길동', '01234', '02-123-4567', '서울시 서초구 서초대로 1', '국민은행', "
            "'홍길동', '123-45-678', '서울', '서초구', '0115')")))
        return fail(q.lastError().text());
    // Lets go of the last prepared statement, so that none is still open on the connection at the
    // commit.
    q = QSqlQuery();
    if (!db.commit())
        return db.lastError();
    return QString();
}
