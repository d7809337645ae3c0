#include "support/workbookreaders.h"

#include <freexl.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

ReadBack ReadXls(const QString &file)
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
                r.cells[{int(row), int(col)}] = double(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                r.cells[{int(row), int(col)}] = v.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                r.cells[{int(row), int(col)}] = QString::fromUtf8(v.value.text_value);
                break;
            case FREEXL_CELL_NULL:
                break;
            default:
                r.cells[{int(row), int(col)}] = QStringLiteral("<type %1>").arg(v.type);
            }
        }
    }
    freexl_close(handle);
    return r;
}

ReadBack ReadXlrd(const QString &file)
{
    ReadBack r;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), // the system Python, which has python3-xlrd
            {QStringLiteral(STOCKRETURN_SOURCE_DIR "/tests/tools/xlrd_cells.py"), file});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        r.error = QStringLiteral("xlrd did not run: ") + QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    const QJsonObject out = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    r.error = out.value(QLatin1String("problems")).toString().trimmed();
    r.rows = out.value(QLatin1String("rows")).toInt();
    const QByteArray errors = p.readAllStandardError().trimmed();
    if (!errors.isEmpty())
        r.error += QString::fromUtf8(errors);
    for (const QJsonValue &v : out.value(QLatin1String("cells")).toArray()) {
        const QJsonArray cell = v.toArray();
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

QString SsconvertProblems(const QString &file)
{
    QTemporaryDir out;
    QProcess p;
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

bool SameCells(const Cells &got, const Cells &want, QString *why)
{
    for (const auto &[at, v] : want) {
        const auto it = got.find(at);
        if (it == got.end()) {
            *why = QStringLiteral("cell %1,%2 missing").arg(at.first).arg(at.second);
            return false;
        }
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

QString CheckXlsReaders(const QString &file)
{
    const ReadBack freexl = ReadXls(file);
    if (!freexl.error.isEmpty())
        return QStringLiteral("FreeXL: ") + freexl.error;
    const ReadBack xlrd = ReadXlrd(file);
    if (!xlrd.error.isEmpty())
        return QStringLiteral("xlrd: ") + xlrd.error;
    QString why;
    if (xlrd.rows != freexl.rows)
        return QStringLiteral("xlrd reads %1 rows, FreeXL %2").arg(xlrd.rows).arg(freexl.rows);
    if (!SameCells(xlrd.cells, freexl.cells, &why))
        return QStringLiteral("xlrd and FreeXL differ: ") + why;
    return SsconvertProblems(file);
}
