#include "core/druglist/sheetreader.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

QString sheetNumberText(double value)
{
    if (!std::isfinite(value))
        return QString();
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

namespace {

// Bytes that no text list holds: NUL and the control characters other than tab and line breaks.
bool looksBinary(const QByteArray &head)
{
    for (const char c : head) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != 0x1A && b != 0x0C)
            return true;
    }
    return false;
}

} // namespace

SheetOpening openSheetFile(const QString &path)
{
    QFile file(path);
    const QFileInfo info(path);
    if (info.isDir()) {
        return Failure {QStringLiteral("'%1'은(는) 파일이 아니라 폴더입니다. 가져올 약품목록 파일을 고르십시오.")
                            .arg(info.fileName()),
                        QString()};
    }
    if (!info.isFile()) {
        return Failure {QStringLiteral("'%1' 파일이 없습니다.").arg(info.fileName()), QString()};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Failure {
            QStringLiteral("'%1' 파일을 열 수 없습니다: %2").arg(QFileInfo(path).fileName(), file.errorString()),
            QString()};
    }
    const QByteArray head = file.read(512);
    file.close();
    if (head.startsWith("PK\x03\x04"))
        return openXlsxFile(path);
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return openXlsFile(path);
    if (head.startsWith("PK"))
        return openXlsxFile(path); // an empty or spanned zip: let the zip reader name the fault
    // Lists saved from a web page often carry an .xls name but hold an HTML table.
    const QByteArray start = head.trimmed().left(64).toLower();
    if (start.startsWith("<html") || start.startsWith("<!doctype") || start.startsWith("<table")
        || start.startsWith("<meta")) {
        return Failure {QStringLiteral("'%1' 파일은 엑셀 통합문서가 아니라 웹 문서(HTML)입니다. 엑셀에서 열어 "
                                       "Excel 통합 문서(.xlsx)로 저장한 다음 그 파일을 가져오십시오.")
                            .arg(QFileInfo(path).fileName()),
                        QString()};
    }
    // A workbook's name on bytes that are neither a workbook nor text: a damaged or foreign file,
    // not a text list in an unknown encoding.
    const QString suffix = info.suffix().toLower();
    if ((suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls") || suffix == QLatin1String("xlsm"))
        && looksBinary(head)) {
        return Failure {QStringLiteral("'%1' 파일은 읽을 수 있는 엑셀 통합문서가 아닙니다. 파일이 손상되었거나 다른 "
                                       "형식의 파일입니다. 엑셀에서 열리는지 확인하십시오.")
                            .arg(info.fileName()),
                        QString()};
    }
    return openCsvFile(path);
}
