#pragma once
#include <QByteArray>
#include <QList>
#include <QStringList>

// Reads RFC 4180 text (UTF-8): fields separated by commas, quoted with double quotes when they
// hold a comma, a quote or a line break. Gives one list of fields per record.
QList<QStringList> parseCsv(const QByteArray &utf8);
