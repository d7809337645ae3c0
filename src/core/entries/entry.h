#pragma once
// One stock entry as it is stored: the 16 fields of a row of the entries' table, typed, and the
// row's number. The stores take entries and give them back; a change or a delete names the row
// by its number and passes the entry as the list read it, so that a row changed meanwhile by
// another program is left alone.
#include <QString>
#include <QtGlobal>

struct Entry {
    qint64 rowid = -1; // -1 for an entry not yet stored

    QString drugName; // EtcName
    QString drugCode; // drugCode
    QString company; // SplName
    QString companyCode; // splcode: the drug master's company code, kept by a change
    QString unit; // Unit
    qint64 cost = 0; // Cost: the unit price
    qint64 fullPacks = 0; // stUnitA
    qint64 openedPacks = 0; // stUnitP
    qint64 totalPacks = 0; // stUnitT
    QString expiry; // TimeDate: "YYYY-MM-DD" or empty (older files may hold partial texts)
    QString returnGroup; // tmType: "제조사", "도매상" or "약사회"
    QString destination; // tmName
    qint64 amount = 0; // Price: the whole amount
    qint64 fullPacksAmount = 0; // Price_A
    qint64 openedPacksAmount = 0; // Price_P
    QString purchaseDate; // indate, stored as the expiry

    // Every field and the row number equal; a null text (a null read from an older file) equals
    // only a null.
    friend bool operator==(const Entry &a, const Entry &b)
    {
        const auto same = [](const QString &x, const QString &y) { return x.isNull() == y.isNull() && x == y; };
        return a.rowid == b.rowid && same(a.drugName, b.drugName) && same(a.drugCode, b.drugCode)
            && same(a.company, b.company) && same(a.companyCode, b.companyCode) && same(a.unit, b.unit)
            && a.cost == b.cost && a.fullPacks == b.fullPacks && a.openedPacks == b.openedPacks
            && a.totalPacks == b.totalPacks && same(a.expiry, b.expiry) && same(a.returnGroup, b.returnGroup)
            && same(a.destination, b.destination) && a.amount == b.amount && a.fullPacksAmount == b.fullPacksAmount
            && a.openedPacksAmount == b.openedPacksAmount && same(a.purchaseDate, b.purchaseDate);
    }
};
