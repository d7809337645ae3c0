#include "core/workbook/xlsxexport.h"

#include "core/storage/database.h"
#include "core/workbook/littleendian.h"

#include <QStringEncoder>

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// ---- the fixed parts of the workbook ----------------------------------------------------------

const char kContentTypes[]
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
      R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
      R"(</Types>)";

const char kPackageRelations[]
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      R"(</Relationships>)";

const char kWorkbook[]
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<bookViews><workbookView xWindow="240" yWindow="15" windowWidth="16095" windowHeight="9660"/></bookViews>)"
      R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";

const char kWorkbookRelations[]
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
      R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
      R"(</Relationships>)";

const char kStyles[]
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
      R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
      R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
      R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
      R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
      R"(</styleSheet>)";

const char kSheetHead[]
    = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
      R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)"
      R"(<sheetFormatPr defaultRowHeight="15"/><sheetData>)";

const char kSheetTail[]
    = R"(</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)";

// The sheet's XML is compressed in pieces of about this size.
constexpr qsizetype kXmlPiece = qsizetype {64} * 1024;

// The most rows and columns of a sheet.
constexpr quint32 kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// The longest text a cell holds; Excel refuses a file with a longer one.
constexpr qsizetype kMaxCellChars = 32767;

void AppendNumber(std::string &out, auto value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// The cell reference of a column and a 1-based row: "A1", "P10001", "AA7".
void AppendReference(std::string &out, int column, quint32 row)
{
    char letters[3];
    int n = 0;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters[n++] = char('A' + (c - 1) % 26);
    while (n > 0)
        out.push_back(letters[--n]);
    AppendNumber(out, row);
}

// A text as XML character data: the markup characters escaped, and the control characters that
// XML cannot carry written as Excel's _xHHHH_ escapes.
void AppendEscaped(std::string &out, std::string_view utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t plain = 0; // the start of the run not yet copied
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto ch = static_cast<unsigned char>(utf8[i]);
        if (ch >= 0x20 && ch != '&' && ch != '<' && ch != '>')
            continue;
        if (ch == '\t' || ch == '\n')
            continue;
        out.append(utf8.substr(plain, i - plain));
        plain = i + 1;
        if (ch == '&') {
            out.append("&amp;");
        } else if (ch == '<') {
            out.append("&lt;");
        } else if (ch == '>') {
            out.append("&gt;");
        } else {
            const char escape[] = {'_', 'x', '0', '0', hex[ch >> 4], hex[ch & 15], '_'};
            out.append(escape, sizeof escape);
        }
    }
    out.append(utf8.substr(plain));
}

bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

using namespace LittleEndian;

const quint16 kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01, as every part's time
const quint16 kVersion = 20; // deflate

} // namespace

// The zip container: each part's local header, its deflated data and, at the end, the central
// directory. A part's sizes and checksum are put into its local header once it is written (the
// file is seekable), so the file needs no data descriptors.
struct XlsxSheetWriter::Zip {
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint32 packed = 0;
        quint32 size = 0;
        quint32 offset = 0;
    };
    QFile &file;
    QList<Entry> entries;
    z_stream stream {};
    bool streamReady = false;
    QString error;
    qint64 packed = 0;
    qint64 size = 0;
    uLong crc = 0;

    explicit Zip(QFile &f) : file(f) { }
    ~Zip()
    {
        if (streamReady)
            deflateEnd(&stream);
    }

    bool ok() const { return error.isEmpty(); }
    void fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
    }
    void write(const QByteArray &bytes)
    {
        if (ok() && file.write(bytes) != bytes.size())
            fail(file.errorString());
    }

    void begin(const char *name)
    {
        Entry e;
        e.name = name;
        e.offset = quint32(file.pos());
        QByteArray h;
        U32(h, 0x04034b50);
        U16(h, kVersion);
        U16(h, 0); // flags
        U16(h, 8); // deflated
        U16(h, 0); // time
        U16(h, kDosDate);
        U32(h, 0); // checksum and sizes, filled in by end()
        U32(h, 0);
        U32(h, 0);
        U16(h, quint16(e.name.size()));
        U16(h, 0);
        h.append(e.name);
        entries.append(e);
        write(h);
        packed = size = 0;
        crc = crc32(0, nullptr, 0);
        if (!streamReady) {
            // Level 1: the sheet's XML is very repetitive, and this is several times faster than
            // the default level for a file about a quarter larger.
            streamReady = deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
            if (!streamReady)
                fail(QStringLiteral("압축을 시작하지 못했습니다."));
        } else {
            deflateReset(&stream);
        }
    }

    // Compresses the next bytes of the current part; `last` ends it.
    void add(const char *data, qsizetype length, bool last)
    {
        if (!ok())
            return;
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(data), size_t(length));
        size += length;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        stream.avail_in = uInt(length);
        char buffer[64 * 1024];
        int rc = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            rc = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            const qsizetype made = qsizetype(sizeof buffer) - stream.avail_out;
            packed += made;
            write(QByteArray::fromRawData(buffer, made));
        } while (stream.avail_out == 0 || (last && rc != Z_STREAM_END && rc != Z_STREAM_ERROR));
        if (rc == Z_STREAM_ERROR)
            fail(QStringLiteral("압축하지 못했습니다."));
    }

    void end()
    {
        if (!ok())
            return;
        if (size > 0xFFFFFFFFLL || packed > 0xFFFFFFFFLL || file.pos() > 0xFFFFFFFFLL) {
            fail(QStringLiteral("파일이 너무 큽니다."));
            return;
        }
        Entry &e = entries.last();
        e.crc = quint32(crc);
        e.packed = quint32(packed);
        e.size = quint32(size);
        const qint64 here = file.pos();
        QByteArray sizes;
        U32(sizes, e.crc);
        U32(sizes, e.packed);
        U32(sizes, e.size);
        if (!file.seek(e.offset + 14))
            fail(file.errorString());
        write(sizes);
        if (ok() && !file.seek(here))
            fail(file.errorString());
    }

    void part(const char *name, const char *text)
    {
        begin(name);
        add(text, qsizetype(qstrlen(text)), true);
        end();
    }

    void finish()
    {
        if (!ok())
            return;
        const qint64 start = file.pos();
        QByteArray d;
        for (const Entry &e : std::as_const(entries)) {
            U32(d, 0x02014b50);
            U16(d, kVersion);
            U16(d, kVersion);
            U16(d, 0);
            U16(d, 8);
            U16(d, 0);
            U16(d, kDosDate);
            U32(d, e.crc);
            U32(d, e.packed);
            U32(d, e.size);
            U16(d, quint16(e.name.size()));
            U16(d, 0); // extra
            U16(d, 0); // comment
            U16(d, 0); // disk
            U16(d, 0); // internal attributes
            U32(d, 0); // external attributes
            U32(d, e.offset);
            d.append(e.name);
        }
        const auto directoryBytes = quint32(d.size());
        U32(d, 0x06054b50);
        U16(d, 0);
        U16(d, 0);
        U16(d, quint16(entries.size()));
        U16(d, quint16(entries.size()));
        U32(d, directoryBytes);
        U32(d, quint32(start));
        U16(d, 0);
        write(d);
        if (ok() && !file.flush())
            fail(file.errorString());
    }
};

XlsxSheetWriter::XlsxSheetWriter(const QString &path) : m_file(path), m_zip(std::make_unique<Zip>(m_file))
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_zip->fail(m_file.errorString());
        return;
    }
    m_zip->part("[Content_Types].xml", kContentTypes);
    m_zip->part("_rels/.rels", kPackageRelations);
    m_zip->part("xl/workbook.xml", kWorkbook);
    m_zip->part("xl/_rels/workbook.xml.rels", kWorkbookRelations);
    m_zip->part("xl/styles.xml", kStyles);
    m_zip->begin("xl/worksheets/sheet1.xml");
    m_xml.reserve(size_t(kXmlPiece) + 4096);
    m_xml.append(kSheetHead);
}

XlsxSheetWriter::~XlsxSheetWriter()
{
    if (!m_closed)
        Close();
}

void XlsxSheetWriter::Flush(bool last)
{
    m_zip->add(m_xml.data(), qsizetype(m_xml.size()), last);
    m_xml.clear(); // keeps its buffer
}

bool XlsxSheetWriter::BeginRow(qsizetype columns)
{
    if (m_closed || !m_zip->ok())
        return false;
    ++m_row;
    if (m_row > kMaxRows || columns > kMaxColumns) {
        m_zip->fail(QStringLiteral("Excel 통합 문서에는 %1행, %2열까지만 들어갑니다.").arg(kMaxRows).arg(kMaxColumns));
        return false;
    }
    m_xml.append("<row r=\"");
    AppendNumber(m_xml, m_row);
    m_xml.append("\">");
    return true;
}

void XlsxSheetWriter::EndRow()
{
    m_xml.append("</row>");
    if (m_xml.size() >= size_t(kXmlPiece))
        Flush(false);
}

bool XlsxSheetWriter::PutText(int column, std::string_view utf8)
{
    if (utf8.empty())
        return true;
    if (!QByteArrayView(utf8.data(), qsizetype(utf8.size())).isValidUtf8()) {
        // Bytes that are not UTF-8 (a byte array, or a text stored by another program) go in as
        // Qt reads them, with replacement characters, so that the XML stays well formed.
        const QByteArray mended = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toUtf8();
        return PutText(column, std::string_view(mended.constData(), size_t(mended.size())));
    }
    if (utf8.size() > size_t(kMaxCellChars)
        && QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).size() > kMaxCellChars) {
        m_zip->fail(QStringLiteral("Excel 셀 하나에는 %1자까지만 들어갑니다 (%2행).").arg(kMaxCellChars).arg(m_row));
        return false;
    }
    m_xml.append("<c r=\"");
    AppendReference(m_xml, column, m_row);
    // Spaces at either end are kept only when the text says so.
    if (IsXmlSpace(utf8.front()) || IsXmlSpace(utf8.back()))
        m_xml.append("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
    else
        m_xml.append("\" t=\"inlineStr\"><is><t>");
    AppendEscaped(m_xml, utf8);
    m_xml.append("</t></is></c>");
    return true;
}

void XlsxSheetWriter::PutNumber(int column, qint64 value)
{
    m_xml.append("<c r=\"");
    AppendReference(m_xml, column, m_row);
    m_xml.append("\"><v>");
    AppendNumber(m_xml, value);
    m_xml.append("</v></c>");
}

void XlsxSheetWriter::PutNumber(int column, double value)
{
    if (!std::isfinite(value))
        return; // a sheet has no cell for it
    m_xml.append("<c r=\"");
    AppendReference(m_xml, column, m_row);
    m_xml.append("\"><v>");
    AppendNumber(m_xml, value);
    m_xml.append("</v></c>");
}

void XlsxSheetWriter::AddRow(const QVariantList &row)
{
    if (!BeginRow(row.size()))
        return;
    for (int c = 0; c < row.size(); ++c) {
        const QVariant &v = row[c];
        if (v.typeId() == QMetaType::QString) {
            // The text in UTF-8, made in a buffer kept from cell to cell.
            const QString s = v.toString();
            QStringEncoder toUtf8(QStringEncoder::Utf8);
            m_text.resize(size_t(toUtf8.requiredSpace(s.size())));
            char *end = toUtf8.appendToBuffer(m_text.data(), s);
            m_text.resize(size_t(end - m_text.data()));
            if (!PutText(c, m_text))
                return;
        } else if (v.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = v.toByteArray();
            if (!PutText(c, std::string_view(bytes.constData(), size_t(bytes.size()))))
                return;
        } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            PutNumber(c, v.toLongLong());
        } else if (v.isValid() && v.canConvert<double>()) {
            PutNumber(c, v.toDouble());
        }
    }
    EndRow();
}

void XlsxSheetWriter::AddRow(const RowReader &row, int columns)
{
    // The cells as the engine holds them, with what a value read from them would give: an
    // integer or a real as a number, a text or a byte array as a text, a null as nothing.
    if (!BeginRow(columns))
        return;
    for (int c = 0; c < columns; ++c) {
        switch (row.typeAt(c)) {
        case RowReader::Integer:
            PutNumber(c, row.integerAt(c));
            break;
        case RowReader::Real:
            PutNumber(c, row.realAt(c));
            break;
        case RowReader::Text:
        case RowReader::Blob: {
            const QByteArrayView bytes = row.bytesAt(c);
            if (!PutText(c, std::string_view(bytes.data(), size_t(bytes.size()))))
                return;
            break;
        }
        case RowReader::Null:
            break;
        }
    }
    EndRow();
}

bool XlsxSheetWriter::Close(QString *error)
{
    if (!m_closed) {
        m_closed = true;
        if (m_zip->ok()) {
            m_xml.append(kSheetTail);
            Flush(true);
            m_zip->end();
            m_zip->finish();
        }
        m_file.close();
    }
    if (!m_zip->ok()) {
        if (error)
            *error = QStringLiteral("Excel 파일을 쓰지 못했습니다: %1").arg(m_zip->error);
        return false;
    }
    return true;
}

bool WriteXlsxFile(const QList<QVariantList> &rows, const QString &path, QString *error)
{
    XlsxSheetWriter writer(path);
    for (const QVariantList &row : rows)
        writer.AddRow(row);
    return writer.Close(error);
}
