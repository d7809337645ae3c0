/*
 * Reaches an entry's fields through the member pointers in kEntryColumns, so taking a value and
 * comparing two entries both follow that list.
 */
#include "core/entries/entrycolumns.h"

#include <QVariant>

QVariant entryValue(const Entry &entry, const EntryColumn &column)
{
    if (column.isNumber())
        return entry.*column.number;
    const QString &text = entry.*column.text;
    return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

bool operator==(const Entry &a, const Entry &b)
{
    if (a.rowid != b.rowid)
        return false;
    for (const EntryColumn &c : kEntryColumns) {
        if (c.isNumber()) {
            if (a.*c.number != b.*c.number)
                return false;
        } else {
            const QString &x = a.*c.text;
            const QString &y = b.*c.text;
            // QString's own comparison holds a null and an empty text equal, so the null states
            // are compared separately.
            if (x.isNull() != y.isNull() || x != y)
                return false;
        }
    }
    return true;
}
