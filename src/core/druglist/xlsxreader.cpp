// The first worksheet of an Excel 2007+ workbook, read with libzip and Qt's XML stream reader.
// The shared strings are kept (packed into one text); the sheet itself is parsed from the zip
// member as it is decompressed, one row at a time.
#include "core/druglist/sheetreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <optional>

namespace {

// The most decompressed data one refill hands to the parser.
constexpr qint64 kChunk = qint64 {64} * 1024;
// Limits that keep a damaged or hostile file from taking all memory: the small parts of the
// package, and the shared strings, which are held whole.
constexpr qint64 kSmallPartLimit = qint64 {16} * 1024 * 1024;
// Counted in decompressed bytes of the XML member, not in characters kept.
constexpr qint64 kSharedStringsLimit = 256LL * 1024 * 1024;
// Column XFD is the last one allowed: 24 * 676 + 6 * 26 + 4 = 16384, so index 16383. Three letters
// can name more (ZZZ is index 18277), and since a row is resized up to its highest column, next()
// checks against this.
constexpr int kMaxColumns = 16384;

QString notWorkbook(const QString &detail)
{
    return QStringLiteral("엑셀 통합문서(.xlsx)를 읽을 수 없습니다. 파일이 손상되었을 수 있습니다.\n(%1)").arg(detail);
}

// An XML member of the zip, parsed while it is decompressed.
class ZipXml
{
public:
    ZipXml() = default;
    ZipXml(const ZipXml &) = delete;
    ZipXml &operator=(const ZipXml &) = delete;
    ~ZipXml() { close(); }

    // A limit of 0 means none. The zip is borrowed, and the name is matched without regard to
    // case.
    Status open(zip_t *zip, const QString &name, qint64 limit)
    {
        close();
        const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return Failure {notWorkbook(QStringLiteral("'%1' 항목이 없습니다.").arg(name)), QString()};
        zip_stat_t st;
        zip_stat_init(&st);
        // The size serves progress() alone. When the archive does not give it, m_size stays 0,
        // progress() stays at 0 and the reading itself is unaffected.
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            m_size = static_cast<qint64>(st.size);
        m_file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
        if (!m_file)
            return Failure {notWorkbook(QString::fromUtf8(zip_strerror(zip))), QString()};
        m_limit = limit;
        m_name = name;
        return {};
    }

    void close()
    {
        if (m_file)
            zip_fclose(m_file);
        m_file = nullptr;
        // Drops the old data and the parser's state, so the next member starts as a new document.
        m_xml.clear();
        m_read = 0;
        m_size = 0;
        m_eof = false;
    }

    // The next token; refills the parser from the zip member whenever it runs dry. Invalid with
    // error() set on a fault.
    QXmlStreamReader::TokenType readNext()
    {
        for (;;) {
            const QXmlStreamReader::TokenType t = m_xml.readNext();
            // Running out of data shows up as a premature end, which the parser recovers from once
            // more data is added; the very first call on an empty parser goes this way too.
            // Another token or fault goes straight to the caller. With m_eof set, a premature end
            // is final: the member was cut short.
            if (t != QXmlStreamReader::Invalid || m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError
                || m_eof)
                return t;
            if (!refill())
                return QXmlStreamReader::Invalid;
        }
    }

    QXmlStreamReader &xml() { return m_xml; }
    // Clamped, because the size comes from the archive's directory and the bytes really read may
    // exceed it.
    double progress() const { return m_size > 0 ? std::min(1.0, double(m_read) / double(m_size)) : 0.0; }

    QString error() const
    {
        // A fault of the zip or the limit comes first: after one the parser merely ran out of
        // data, and its premature end would hide the real cause.
        if (!m_fault.isEmpty())
            return m_fault;
        if (m_xml.hasError())
            return notWorkbook(QStringLiteral("'%1'의 %2행: %3")
                                   .arg(m_name)
                                   .arg(m_xml.lineNumber())
                                   .arg(m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                                            ? QStringLiteral("내용이 중간에 끊겼습니다.")
                                            : m_xml.errorString()));
        return QString();
    }

private:
    bool refill()
    {
        QByteArray chunk(kChunk, Qt::Uninitialized);
        const zip_int64_t n = zip_fread(m_file, chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
        if (n < 0) {
            m_fault = notWorkbook(QStringLiteral("'%1': %2").arg(m_name, QString::fromUtf8(zip_file_strerror(m_file))));
            return false;
        }
        // The end of the member is not a fault here. Returning true lets readNext() ask the parser
        // once more, which then either finishes the document or reports the cut.
        if (n == 0) {
            m_eof = true;
            return true;
        }
        // The limit is held against the bytes really decompressed, not against the size the
        // archive states, and before the chunk reaches the parser.
        m_read += n;
        if (m_limit > 0 && m_read > m_limit) {
            m_fault = notWorkbook(QStringLiteral("'%1' 항목이 너무 큽니다.").arg(m_name));
            return false;
        }
        // zip_fread may give fewer bytes than asked for, and the uninitialized rest of the buffer
        // must not be parsed.
        chunk.truncate(static_cast<qsizetype>(n));
        m_xml.addData(chunk);
        return true;
    }

    zip_file_t *m_file = nullptr;
    QXmlStreamReader m_xml;
    QString m_name;
    QString m_fault;
    qint64 m_size = 0;
    qint64 m_read = 0;
    qint64 m_limit = 0;
    bool m_eof = false;
};

// A member path named by a relationship, relative to the folder of the part that names it.
QString resolveTarget(const QString &baseFolder, const QString &target)
{
    // A leading slash means the root of the package, while zip members are named without it:
    // "/xl/a.xml" becomes "xl/a.xml". Otherwise "worksheets/sheet1.xml" under "xl" becomes
    // "xl/worksheets/sheet1.xml", and cleanPath folds away any ".." steps.
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(baseFolder.isEmpty() ? target : baseFolder + QLatin1Char('/') + target);
}

// The relationships of a part: id -> target, and the target of each type (the last word of it).
struct Relationships {
    QHash<QString, QString> byId;
    // Several relationships of one type overwrite each other and the last one stays, so this suits
    // only types that occur once; worksheets are looked up by id.
    QHash<QString, QString> byType;
};

// A missing member gives empty tables and success, while one that is present but cannot be read is
// a failure.
Result<Relationships> readRelationships(zip_t *zip, const QString &relsName, const QString &baseFolder)
{
    Relationships rels;
    if (zip_name_locate(zip, relsName.toUtf8().constData(), ZIP_FL_NOCASE) < 0)
        return rels; // no relationships: the callers fall back to the usual names
    ZipXml x;
    if (Status opened = x.open(zip, relsName, kSmallPartLimit); !opened)
        return opened.failure();
    for (;;) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::EndDocument)
            break;
        if (t == QXmlStreamReader::Invalid)
            return Failure {x.error(), QString()};
        if (t == QXmlStreamReader::StartElement && x.xml().name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = x.xml().attributes();
            // An external target is an address outside the package, so it names no member to open.
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString target = resolveTarget(baseFolder, a.value(QLatin1String("Target")).toString());
            rels.byId.insert(a.value(QLatin1String("Id")).toString(), target);
            const QString type = a.value(QLatin1String("Type")).toString();
            // A type is a long URI; of one ending in "/relationships/sharedStrings" only
            // "sharedStrings" is kept. Without a slash, lastIndexOf gives -1 and the whole text is
            // the key.
            rels.byType.insert(type.mid(type.lastIndexOf(QLatin1Char('/')) + 1), target);
        }
    }
    return rels;
}

// "AB12" -> 27 (columns from 0); -1 when the reference names no column.
int columnOfReference(QStringView ref)
{
    // Letters are digits of base 26 running from 1 to 26: for "AB12", A gives 1, B gives 1 * 26 +
    // 2 = 28, the digit 1 stops the loop, and 28 - 1 = 27.
    int col = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            col = col * 26 + (u - u'A' + 1);
        else if (u >= u'a' && u <= u'z')
            col = col * 26 + (u - u'a' + 1);
        else
            break;
        // A fourth letter lies beyond any sheet's columns, and stopping here also keeps col from
        // overflowing on a long run of letters.
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : col - 1;
}

class XlsxReader : public SheetReader
{
public:
    ~XlsxReader() override
    {
        // The sheet's member is closed before its archive is discarded. Left to the member
        // destructors, it would be closed after the archive was gone.
        m_sheet.close();
        if (m_zip)
            zip_discard(m_zip);
    }

    Status openPath(const QString &path)
    {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!m_zip) {
            // zip_open gives only a number on failure; the error object is built from it to get
            // libzip's words, which are copied before zip_error_fini releases them.
            zip_error_t ze;
            zip_error_init_with_code(&ze, code);
            const QString why = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            return Failure {QStringLiteral("'%1' 파일은 손상되었거나 엑셀 통합문서(.xlsx)가 아닙니다. 파일을 끝까지 "
                                           "받았는지(복사했는지) 확인하고, 엑셀에서 열리는지 보십시오.\n(%2)")
                                .arg(QFileInfo(path).fileName(), why),
                            why};
        }
        return start();
    }

    Status openBytes(const QByteArray &bytes)
    {
        // The source made below reads this buffer in place (the 0 tells libzip not to free it), so
        // the reader holds the bytes for as long as the archive is open.
        m_bytes = bytes;
        zip_error_t ze;
        zip_error_init(&ze);
        zip_source_t *src
            = zip_source_buffer_create(m_bytes.constData(), static_cast<zip_uint64_t>(m_bytes.size()), 0, &ze);
        if (src)
            m_zip = zip_open_from_source(src, ZIP_RDONLY, &ze);
        if (!m_zip) {
            const QString why = QString::fromUtf8(zip_error_strerror(&ze));
            // An archive that opened owns its source, but after a failed opening the source is
            // still the caller's to free. When creating it failed, src is null and ze already
            // holds the reason.
            if (src)
                zip_source_free(src);
            zip_error_fini(&ze);
            return Failure {QStringLiteral("손상되었거나 엑셀 통합문서(.xlsx)가 아닙니다.\n(%1)").arg(why), why};
        }
        zip_error_fini(&ze);
        return start();
    }

    // Pulls tokens until one row element closes. The parser's place in m_sheet carries over
    // between calls, while the state of the cell starts afresh.
    bool next(SheetRow &row) override
    {
        row.clear();
        if (m_done)
            return false;
        // One before the first column, so a cell without a reference lands in col + 1 = 0.
        int col = -1;
        CellType cellType = CellType::Number;
        QString &text = m_text; // kept between rows, so its buffer is reused
        bool capture = false;
        bool inInline = false;
        int phonetic = 0;
        bool inRow = false;
        for (;;) {
            const auto t = m_sheet.readNext();
            if (t == QXmlStreamReader::Invalid) {
                m_error = m_sheet.error();
                m_done = true;
                return false;
            }
            if (t == QXmlStreamReader::EndDocument) {
                m_done = true;
                return false;
            }
            QXmlStreamReader &x = m_sheet.xml();
            if (t == QXmlStreamReader::StartElement) {
                const QStringView name = x.name();
                if (name == QLatin1String("row")) {
                    bool ok = false;
                    const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
                    // Rows may leave out their number, and a number that does not rise is not
                    // used: after row 5, a row marked 3 or unmarked becomes 6. Row numbers
                    // therefore keep increasing, and gaps in the sheet are kept.
                    m_row = ok && r > m_row ? r : m_row + 1;
                    inRow = true;
                    col = -1;
                } else if (name == QLatin1String("c") && inRow) {
                    const QXmlStreamAttributes a = x.attributes();
                    const int c = columnOfReference(a.value(QLatin1String("r")));
                    // A cell without a usable reference follows the one before it: after C (index
                    // 2) it goes to index 3.
                    col = c >= 0 ? c : col + 1;
                    if (col >= kMaxColumns) {
                        m_error = notWorkbook(QStringLiteral("%1행에 열이 너무 많습니다.").arg(m_row));
                        m_done = true;
                        return false;
                    }
                    cellType = typeOf(a.value(QLatin1String("t")));
                    // Empties the text but keeps its buffer, which clear() would give up.
                    text.resize(0);
                    inInline = false;
                    phonetic = 0;
                } else if (name == QLatin1String("v") || (name == QLatin1String("t") && inInline && phonetic == 0)) {
                    capture = true; // a value, or the text of an inline string (not its reading aid)
                } else if (name == QLatin1String("is")) {
                    inInline = true;
                } else if (name == QLatin1String("rPh")) {
                    ++phonetic;
                }
            } else if (t == QXmlStreamReader::Characters) {
                if (capture)
                    text += x.text();
            } else if (t == QXmlStreamReader::EndElement) {
                const QStringView name = x.name();
                if (name == QLatin1String("v") || name == QLatin1String("t")) {
                    capture = false;
                } else if (name == QLatin1String("rPh")) {
                    --phonetic;
                } else if (name == QLatin1String("c") && inRow && col >= 0) {
                    SheetCell cell;
                    if (!cellValue(cellType, text, cell))
                        return false;
                    // Empty cells are not stored. The row grows only to its last filled column,
                    // and the resize leaves the skipped ones as empty cells.
                    if (!cell.text.isEmpty()) {
                        if (row.size() <= col)
                            row.resize(col + 1);
                        row[col] = cell;
                    }
                } else if (name == QLatin1String("row") && inRow) {
                    // A row element without filled cells still counts, as an empty list with true.
                    return true;
                } else if (name == QLatin1String("sheetData")) {
                    // The data ends here; what follows in the member, such as merged cells or page
                    // settings, is never parsed.
                    m_done = true;
                    return false;
                }
            }
        }
    }

    int rowNumber() const override { return m_row; }
    double progress() const override { return m_sheet.progress(); }
    QString error() const override { return m_error; }
    QString sheetName() const override { return m_sheetName; }

private:
    // Both ways of opening end here, with m_zip set. It follows the package from its root
    // relationships to the workbook, on to the first sheet and the shared strings, and leaves
    // m_sheet open at the start of the sheet, ready for next().
    Status start()
    {
        // The workbook part, named by the package's relationships.
        const Result<Relationships> rootRels = readRelationships(m_zip, QStringLiteral("_rels/.rels"), QString());
        if (!rootRels)
            return rootRels.failure();
        const QString workbook
            = rootRels->byType.value(QStringLiteral("officeDocument"), QStringLiteral("xl/workbook.xml"));
        const QString folder
            = workbook.contains(QLatin1Char('/')) ? workbook.left(workbook.lastIndexOf(QLatin1Char('/'))) : QString();
        // A part's relationships lie in a "_rels" folder beside it: "xl/workbook.xml" has
        // "xl/_rels/workbook.xml.rels". Its targets are relative to the workbook's folder, so that
        // folder is passed along.
        const QString relsName = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/")
            + workbook.mid(workbook.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral(".rels");
        const Result<Relationships> rels = readRelationships(m_zip, relsName, folder);
        if (!rels)
            return rels.failure();

        // The first sheet of the workbook.
        QString sheetId;
        {
            ZipXml x;
            if (Status opened = x.open(m_zip, workbook, kSmallPartLimit); !opened)
                return opened;
            for (;;) {
                const auto t = x.readNext();
                if (t == QXmlStreamReader::EndDocument)
                    break;
                if (t == QXmlStreamReader::Invalid)
                    return Failure {x.error(), QString()};
                if (t == QXmlStreamReader::StartElement && x.xml().name() == QLatin1String("sheet")) {
                    for (const QXmlStreamAttribute &a : x.xml().attributes()) {
                        if (a.name() == QLatin1String("name"))
                            m_sheetName = a.value().toString();
                        else if (a.name() == QLatin1String("id"))
                            sheetId = a.value().toString();
                    }
                    // The first sheet element is the first tab of the workbook, whatever number
                    // its member's name carries.
                    break;
                }
            }
        }
        QString sheetPart = rels->byId.value(sheetId);
        // With no relationship for the id, the usual name is tried; should that member be absent
        // as well, opening the sheet below reports it.
        if (sheetPart.isEmpty())
            sheetPart = resolveTarget(folder, QStringLiteral("worksheets/sheet1.xml"));

        // The strings must be loaded before the first row is read, as cells refer to them by
        // number. A workbook that names no such part is accepted and leaves the table empty.
        const QString sst = rels->byType.value(QStringLiteral("sharedStrings"));
        if (!sst.isEmpty()) {
            if (Status read = readSharedStrings(sst); !read)
                return read;
        }
        // No limit on the sheet itself: its XML is parsed chunk by chunk and its rows are not
        // kept.
        return m_sheet.open(m_zip, sheetPart, 0);
    }

    // Appends all the strings to m_sst one after another and notes in m_sstStart where each
    // begins, which spares an allocation for every string.
    Status readSharedStrings(const QString &part)
    {
        ZipXml x;
        if (Status opened = x.open(m_zip, part, kSharedStringsLimit); !opened)
            return opened;
        bool capture = false;
        int phonetic = 0;
        bool inItem = false;
        for (;;) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::EndDocument)
                return {};
            if (t == QXmlStreamReader::Invalid)
                return Failure {x.error(), QString()};
            if (t == QXmlStreamReader::StartElement) {
                const QStringView name = x.xml().name();
                if (name == QLatin1String("si")) {
                    // Noted for each item, even an empty one, since cells count the items by
                    // position and a skipped one would shift all that follow.
                    m_sstStart.append(m_sst.size());
                    inItem = true;
                    phonetic = 0;
                } else if (name == QLatin1String("rPh")) {
                    ++phonetic;
                } else if (name == QLatin1String("t") && inItem && phonetic == 0) {
                    capture = true;
                }
            } else if (t == QXmlStreamReader::Characters) {
                if (capture)
                    m_sst += x.xml().text();
            } else if (t == QXmlStreamReader::EndElement) {
                const QStringView name = x.xml().name();
                if (name == QLatin1String("t"))
                    capture = false;
                else if (name == QLatin1String("rPh"))
                    --phonetic;
                else if (name == QLatin1String("si"))
                    inItem = false;
            }
        }
    }

    enum class CellType { Number, Shared, Boolean, Other };

    static CellType typeOf(QStringView t)
    {
        // A cell without a type attribute is a number, the format's default.
        if (t.isEmpty() || t == QLatin1String("n"))
            return CellType::Number;
        if (t == QLatin1String("s"))
            return CellType::Shared;
        if (t == QLatin1String("b"))
            return CellType::Boolean;
        return CellType::Other;
    }

    // Turns the raw text of a closed cell into its value. False means the sheet cannot be read
    // further; m_error and m_done are then set, so next() can return at once.
    bool cellValue(CellType type, const QString &text, SheetCell &cell)
    {
        if (type == CellType::Shared) {
            bool ok = false;
            const qsizetype i = QStringView(text).trimmed().toLongLong(&ok);
            // With 3 strings the valid numbers are 0 to 2. Anything else stops the reading, since
            // an empty cell in its place would pass unnoticed into the list.
            if (!ok || i < 0 || i >= m_sstStart.size()) {
                m_error = notWorkbook(
                    QStringLiteral("%1행: 공유 문자열 번호 '%2'이(가) 잘못되었습니다.").arg(m_row).arg(text));
                m_done = true;
                return false;
            }
            const qsizetype from = m_sstStart.at(i);
            // A string ends where the next one begins, the last one at the end of the text. With
            // "AB" and "CDE" packed as "ABCDE" the starts are 0 and 2, so number 1 takes 5 - 2 = 3
            // characters from 2.
            const qsizetype to = i + 1 < m_sstStart.size() ? m_sstStart.at(i + 1) : m_sst.size();
            cell.text = m_sst.mid(from, to - from);
        } else if (type == CellType::Boolean) {
            cell.text = text.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == CellType::Number) {
            bool ok = false;
            // Large numbers may be stored with an exponent: "8.806294000519E12" becomes
            // "8806294000519" by way of sheetNumberText. Text that does not parse as a number is
            // kept as it stands and not marked as one.
            const double v = QStringView(text).trimmed().toDouble(&ok);
            cell.text = ok ? sheetNumberText(v) : text;
            cell.number = ok;
        } else {
            cell.text = text; // inline strings, formula texts, errors, ISO dates
        }
        return true;
    }

    zip_t *m_zip = nullptr;
    // Filled only by openBytes(); it must stay unchanged while m_zip is open.
    QByteArray m_bytes;
    QString m_sst;
    QList<qsizetype> m_sstStart;
    ZipXml m_sheet;
    QString m_sheetName;
    QString m_error;
    QString m_text;
    // The number of the row given last, 0 before the first.
    int m_row = 0;
    // Set at the end of the data and on a fault alike; m_error tells the two apart.
    bool m_done = false;
};

} // namespace

SheetOpening openXlsxFile(const QString &path)
{
    auto r = std::make_unique<XlsxReader>();
    // On failure the reader is destroyed on return, which closes whatever it had opened by then.
    if (Status opened = r->openPath(path); !opened)
        return opened.failure();
    return std::unique_ptr<SheetReader>(std::move(r));
}

SheetOpening openXlsxBytes(const QByteArray &bytes)
{
    auto r = std::make_unique<XlsxReader>();
    if (Status opened = r->openBytes(bytes); !opened)
        return opened.failure();
    return std::unique_ptr<SheetReader>(std::move(r));
}
