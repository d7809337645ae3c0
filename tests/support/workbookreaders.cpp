/*
 * Reads a sheet back through several independent readers and brings each result into the same
 * form, so that sameCells can compare them. For an .xls, checkXlsReaders runs FreeXL, xlrd and
 * ssconvert in turn and stops at the first complaint; for an .xlsx, readXlsx sets the sheet's XML
 * against the program's own reader. Numbers are stored as double and texts as QString whichever
 * reader found them, since the comparison looks at the type too. Failures travel in `error`, which
 * has to be looked at before the cells are used.
 */
#include "support/workbookreaders.h"

#include "core/druglist/sheetreader.h"

#include <freexl.h>

#include "support/testpaths.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

ReadBack readXls(const QString &file)
{
    ReadBack r;
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(file).constData(), &handle) != FREEXL_OK) {
        r.error = QStringLiteral("FreeXL cannot open the file");
        freexl_close(handle);
        return r;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK
        || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
        r.error = QStringLiteral("FreeXL cannot read the sheet");
        freexl_close(handle);
        return r;
    }
    r.rows = int(rows);
    // This is the width the sheet declares, empty cells included. readXlrd counts up to the last
    // cell it was given instead, so the two widths can differ for the same file, and
    // checkXlsReaders does not compare them.
    r.columns = columns;
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned short col = 0; col < columns; ++col) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, row, col, &v) != FREEXL_OK) {
                r.error = QStringLiteral("cell %1,%2 unreadable").arg(row).arg(col);
                break;
            }
            switch (v.type) {
            case FREEXL_CELL_INT:
                // Widened to double because the other readers give every number as one: an int 5
                // here and a 5.0 from xlrd would otherwise differ in type.
                r.cells[{int(row), int(col)}] = double(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                r.cells[{int(row), int(col)}] = v.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                // The text belongs to FreeXL, so it is copied into a QString before the handle is
                // closed.
                r.cells[{int(row), int(col)}] = QString::fromUtf8(v.value.text_value);
                break;
            case FREEXL_CELL_NULL:
                break;
            default:
                // Any other cell type leaves a marker text in its place, so that it shows up as a
                // difference rather than as an empty cell.
                r.cells[{int(row), int(col)}] = QStringLiteral("<type %1>").arg(v.type);
            }
        }
    }
    freexl_close(handle);
    return r;
}

namespace {

// Gives the member's bytes from the standard output of `unzip -p`. When the program cannot start
// or the member is absent the result is empty, which readXlsxXml reports as a sheet without XML.
QByteArray unzip(const QString &file, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    p.waitForFinished(120000);
    return p.readAllStandardOutput();
}

// The first sheet's XML, cell by cell.
ReadBack readXlsxXml(const QString &file)
{
    ReadBack r;
    QXmlStreamReader xs(unzip(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    if (!xs.readNextStartElement()) {
        r.error = QStringLiteral("no sheet XML");
        return r;
    }
    QString ref, type;
    // Turns a reference such as "AB12" into a position. The letters count in base 26 from A = 1,
    // so A gives 1 and B then 1 * 26 + 2 = 28; the digits give row 12. The cell is stored from 0
    // as (11, 27), and the sheet is at least 12 rows by 28 columns.
    const auto put = [&r, &ref](const QVariant &value) {
        int col = 0, i = 0;
        while (i < ref.size() && ref[i].isLetter())
            col = col * 26 + (ref[i++].unicode() - 'A' + 1);
        const int row = ref.mid(i).toInt() - 1;
        r.cells[{row, col - 1}] = value;
        r.rows = qMax(r.rows, row + 1);
        r.columns = qMax(r.columns, col);
    };
    while (!xs.atEnd()) {
        xs.readNext();
        if (!xs.isStartElement())
            continue;
        if (xs.name() == QLatin1String("c")) {
            // Both attributes are kept as copies, because the value arrives in a later child
            // element, when the reader's views of them are no longer valid.
            ref = xs.attributes().value(QLatin1String("r")).toString();
            type = xs.attributes().value(QLatin1String("t")).toString();
            // Only the first unexpected cell is named; reading goes on after it.
            if (!type.isEmpty() && type != QLatin1String("inlineStr") && r.error.isEmpty())
                r.error = QStringLiteral("cell %1 of type %2").arg(ref, type);
        } else if (xs.name() == QLatin1String("v")) {
            put(xs.readElementText().toDouble());
        } else if (xs.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
            put(xs.readElementText());
        }
    }
    // Malformed or cut-off XML also ends the loop above, so it is told from a normal end only
    // here. An earlier cell error is kept.
    if (xs.hasError() && r.error.isEmpty())
        r.error = xs.errorString();
    return r;
}

// The first sheet as the program's drug list import reads it.
ReadBack readXlsxAsImported(const QString &file)
{
    ReadBack r;
    SheetOpening opened = openXlsxFile(file);
    if (!opened) {
        r.error = opened.message();
        return r;
    }
    const std::unique_ptr<SheetReader> reader = std::move(opened).value();
    SheetRow row;
    while (reader->next(row)) {
        // The position comes from the reader's own row number, counted from 1, and not from the
        // number of rows seen. If rows 1 and 4 are delivered, they land at 0 and 3, and the sheet
        // has 4 rows.
        const int at = reader->rowNumber() - 1;
        for (int c = 0; c < row.size(); ++c) {
            if (row[c].text.isEmpty())
                continue;
            r.cells[{at, c}] = row[c].number ? QVariant(row[c].text.toDouble()) : QVariant(row[c].text);
            r.columns = qMax(r.columns, c + 1);
            r.rows = qMax(r.rows, at + 1);
        }
    }
    r.error = reader->error();
    return r;
}

} // namespace

ReadBack readXlsx(const QString &file)
{
    ReadBack xml = readXlsxXml(file);
    if (!xml.error.isEmpty())
        return xml;
    const ReadBack imported = readXlsxAsImported(file);
    QString why;
    // The checks run from the broadest to the finest, so `error` names the first that fails. The
    // XML's cells are returned even then.
    if (!imported.error.isEmpty())
        xml.error = QStringLiteral("the program's reader: ") + imported.error;
    else if (imported.rows != xml.rows)
        xml.error = QStringLiteral("the program's reader reads %1 rows, the XML %2").arg(imported.rows).arg(xml.rows);
    else if (!sameCells(imported.cells, xml.cells, &why))
        xml.error = QStringLiteral("the program's reader and the XML differ: ") + why;
    return xml;
}

ReadBack readWorkbook(const QString &file)
{
    return file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? readXlsx(file) : readXls(file);
}

ReadBack readXlrd(const QString &file)
{
    ReadBack r;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), // the system Python, which has python3-xlrd
            {testpaths::source(QStringLiteral("tests/tools/xlrd_cells.py")), file});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        r.error = QStringLiteral("xlrd did not run: ") + QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    const QJsonObject out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.error = out.value(QLatin1String("problems")).toString().trimmed();
    r.rows = out.value(QLatin1String("rows")).toInt();
    const QByteArray errors = p.readAllStandardError().trimmed();
    // Warnings on the error stream count as a problem even when the script ended with exit code 0.
    if (!errors.isEmpty())
        r.error += QString::fromUtf8(errors);
    for (const QJsonValue &v : out.value(QLatin1String("cells")).toArray()) {
        const QJsonArray cell = v.toArray();
        // Each cell is an array of row, column, kind and value: [2, 0, "number", 15] becomes 15.0
        // at (2, 0).
        const std::pair<int, int> at {cell[0].toInt(), cell[1].toInt()};
        const QString kind = cell[2].toString();
        if (kind == QLatin1String("number"))
            r.cells[at] = cell[3].toDouble();
        else if (kind == QLatin1String("text"))
            r.cells[at] = cell[3].toString();
        else
            r.cells[at] = QStringLiteral("<%1>").arg(cell[3].toString());
        r.columns = qMax(r.columns, at.second + 1);
    }
    return r;
}

QString ssconvertProblems(const QString &file)
{
    QTemporaryDir out;
    QProcess p;
    // Both output channels are merged, so a warning is caught on whichever one it is printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ssconvert"), {file, out.filePath(QStringLiteral("sheet.csv"))});
    if (!p.waitForFinished(120000))
        return QStringLiteral("ssconvert did not finish");
    const QString said = QString::fromUtf8(p.readAll()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ssconvert failed: ") + said;
    if (!said.isEmpty())
        return QStringLiteral("ssconvert: ") + said;
    if (!QFile::exists(out.filePath(QStringLiteral("sheet.csv"))))
        return QStringLiteral("ssconvert wrote nothing");
    return QString();
}

bool sameCells(const Cells &got, const Cells &want, QString *why)
{
    // This pass finds cells of `want` that are missing or different. Cells that only `got` has
    // escape it, and the size check after it catches them: with 2 wanted cells all found and 3
    // read, the sizes differ. `why` is written only on a difference and must not be null then.
    for (const auto &[at, v] : want) {
        const auto it = got.find(at);
        if (it == got.end()) {
            *why = QStringLiteral("cell %1,%2 missing").arg(at.first).arg(at.second);
            return false;
        }
        // The type is compared as well, so the text "15" does not pass for the number 15. The
        // message would then read "15 instead of 15", as both are printed as text.
        if (it->second.typeId() != v.typeId() || it->second != v) {
            *why = QStringLiteral("cell %1,%2: %3 instead of %4")
                       .arg(at.first)
                       .arg(at.second)
                       .arg(it->second.toString(), v.toString());
            return false;
        }
    }
    if (got.size() != want.size()) {
        *why = QStringLiteral("%1 cells instead of %2").arg(got.size()).arg(want.size());
        return false;
    }
    return true;
}

QString checkXlsReaders(const QString &file)
{
    const ReadBack freexl = readXls(file);
    if (!freexl.error.isEmpty())
        return QStringLiteral("FreeXL: ") + freexl.error;
    const ReadBack xlrd = readXlrd(file);
    if (!xlrd.error.isEmpty())
        return QStringLiteral("xlrd: ") + xlrd.error;
    QString why;
    if (xlrd.rows != freexl.rows)
        return QStringLiteral("xlrd reads %1 rows, FreeXL %2").arg(xlrd.rows).arg(freexl.rows);
    // FreeXL's cells are the reference here, so "missing" in the message means missing from xlrd's
    // reading.
    if (!sameCells(xlrd.cells, freexl.cells, &why))
        return QStringLiteral("xlrd and FreeXL differ: ") + why;
    return ssconvertProblems(file);
}
