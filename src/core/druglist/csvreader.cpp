// CSV text read as a sheet: the encoding is found from a byte order mark (UTF-8, UTF-16) or, without
// one, from whether the start of the file is valid UTF-8 (else code page 949, as Korean Windows
// programs save it); the separator is the comma, or the tab or semicolon when the first lines
// hold more of those. Fields follow RFC 4180 (double quotes, doubled quotes inside, line breaks
// inside quotes). The file is decoded and split in chunks; only a chunk's rows are held at once.
#include "core/druglist/sheetreader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace {

// The first chunk is also the sample the encoding is judged on, so a file that is plain ASCII for
// its first 262,144 bytes is read as UTF-8 whatever follows.
constexpr qint64 kChunk = qint64 {256} * 1024;

// Whether the bytes are UTF-8; a sequence cut off at the very end still counts as valid.
bool looksLikeUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned int cp = 0;
        // C0 and C1 could start nothing but overlong forms of ASCII, and F5 upwards would pass
        // U+10FFFF, so none of them may lead. Korean text in code page 949 usually fails here: "가"
        // is B0 A1 there, and B0 is a continuation byte, not a lead.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (int k = 1; k < len; ++k) {
            if (i + k >= n)
                return true; // cut off by the end of the sample
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // The bit patterns alone still let through overlong forms, surrogates and values past the
        // Unicode range: E0 80 80 gives 0, below 0x800, and F4 90 80 80 gives 0x110000.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// Doubles as the mark that no iconv conversion is in use: while m_iconv holds it, decode() goes
// through m_decoder. It is a function because a reinterpret_cast cannot stand in a constant
// expression.
iconv_t failedIconv()
{
    return reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr): iconv's own failure value
}

// open() decodes and splits the first chunk; next() hands out rows from m_ready and has fill()
// read another chunk when they run out. The parser's state lives in members because a chunk may
// end anywhere, even inside a character or a quoted field.
class CsvReader : public SheetReader
{
public:
    ~CsvReader() override
    {
        if (m_iconv != failedIconv())
            iconv_close(m_iconv);
    }

    // To be called once, before next(). The encoding must be settled before decode(), and the
    // separator before the first parse(). On success the rows completed in the first chunk already
    // wait in m_ready.
    Status open(std::unique_ptr<QIODevice> device, const QString &label)
    {
        m_device = std::move(device);
        m_size = m_device->size();
        QByteArray first = m_device->read(kChunk);
        // Taken before a byte order mark is cut off, so that progress() compares bytes of the file
        // with the file's size.
        m_consumed = first.size();
        if (first.startsWith("\xEF\xBB\xBF")) {
            first.remove(0, 3);
            m_decoder = QStringDecoder(QStringDecoder::Utf8);
        } else if (first.startsWith("\xFF\xFE")) {
            first.remove(0, 2);
            m_decoder = QStringDecoder(QStringDecoder::Utf16LE);
        } else if (first.startsWith("\xFE\xFF")) {
            first.remove(0, 2);
            m_decoder = QStringDecoder(QStringDecoder::Utf16BE);
        } else if (looksLikeUtf8(first)) {
            // Plain ASCII and an empty file land here too, since nothing in them contradicts
            // UTF-8.
            m_decoder = QStringDecoder(QStringDecoder::Utf8);
        } else {
            // The byte order is named because decode() lets iconv write straight into a QString's
            // storage; the bare name "UTF-16" may put a byte order mark in front of the text.
            m_iconv = iconv_open("UTF-16LE", "CP949");
            if (m_iconv == failedIconv()) {
                return Failure {QStringLiteral("'%1': 한글(CP949) 변환을 쓸 수 없습니다.").arg(label), QString()};
            }
        }
        const QString text = decode(first);
        if (!m_error.isEmpty())
            return Failure {QStringLiteral("'%1': %2").arg(label, m_error), QString()};
        chooseSeparator(text);
        parse(text);
        return {};
    }

    // Loops because a chunk may complete no record, as in the middle of a long quoted field. A
    // blank line comes out as an empty row with true; false means the end or an error, which
    // error() tells apart.
    bool next(SheetRow &row) override
    {
        row.clear();
        while (m_readyAt >= m_ready.size()) {
            m_ready.clear();
            m_readyAt = 0;
            if (!m_error.isEmpty() || m_finished)
                return false;
            fill();
        }
        row = std::move(m_ready[m_readyAt++]);
        ++m_rowsGiven;
        return true;
    }

    // Counts records, blank ones included, not lines of the file: a line break inside quotes does
    // not start a new row.
    int rowNumber() const override { return m_rowsGiven; }
    // Follows the bytes read, not the rows given, so it moves in chunks: a file of 1 MiB shows
    // 0.25 while the first chunk's rows are handed out. Empty input counts as done instead of
    // dividing by zero.
    double progress() const override { return m_size > 0 ? std::min(1.0, double(m_consumed) / double(m_size)) : 1.0; }
    // Parsing runs ahead of the caller, so an error is held back until the rows read before it
    // have been handed out.
    QString error() const override { return m_readyAt < m_ready.size() ? QString() : m_error; }

private:
    void fill()
    {
        const QByteArray chunk = m_device->read(kChunk);
        if (chunk.isEmpty()) {
            // The last call lets decode() report half a CP949 character still in m_carry as an
            // error; finish() then closes a last record that has no line break.
            const QString rest = decode(QByteArray(), true);
            if (m_error.isEmpty()) {
                parse(rest);
                finish();
            }
            m_finished = true;
            return;
        }
        m_consumed += chunk.size();
        const QString text = decode(chunk);
        if (m_error.isEmpty())
            parse(text);
    }

    // Sets m_error on unreadable input. The chunk is decoded before it is parsed, so the row in
    // the message is the one open at the chunk's start, hence "near" in its wording.
    QString decode(const QByteArray &bytes, bool last = false)
    {
        if (m_iconv == failedIconv()) {
            QString text = m_decoder.decode(bytes);
            if (m_decoder.hasError())
                m_error
                    = QStringLiteral("%1행 근처에 읽을 수 없는 글자가 있습니다 (UTF-8이 아닙니다).").arg(m_record + 1);
            return text;
        }
        QByteArray in = m_carry + bytes;
        m_carry.clear();
        QString out;
        // A CP949 character takes one or two bytes and becomes one UTF-16 unit, so one unit per
        // input byte is enough room: B0 A1 41 fills two of the four units set aside.
        out.resize(in.size() + 1);
        char *inp = in.data();
        size_t inLeft = static_cast<size_t>(in.size());
        char *outp = reinterpret_cast<char *>(out.data());
        size_t outLeft = static_cast<size_t>(out.size()) * 2;
        while (inLeft > 0) {
            const size_t r = iconv(m_iconv, &inp, &inLeft, &outp, &outLeft);
            if (r != static_cast<size_t>(-1))
                break;
            // EINVAL means the input stops inside a character. With B0 as the chunk's last byte,
            // it is kept and put before the A1 that opens the next chunk; at the end of the file
            // nothing can complete it, so it falls through to the error.
            if (errno == EINVAL && !last) {
                m_carry = QByteArray(inp, static_cast<qsizetype>(inLeft)); // a character cut by the chunk's end
                break;
            }
            m_error = QStringLiteral("%1행 근처에 읽을 수 없는 글자가 있습니다 (UTF-8도 CP949도 아닙니다).")
                          .arg(m_record + 1);
            break;
        }
        out.truncate(static_cast<qsizetype>((reinterpret_cast<QChar *>(outp) - out.data())));
        return out;
    }

    // A tie with the comma keeps the comma, and one between tab and semicolon goes to the tab: 10
    // commas, 12 tabs and 12 semicolons give the tab. Characters inside quotes count as well.
    void chooseSeparator(const QString &text)
    {
        const QString sample = text.left(qsizetype {16} * 1024);
        const auto commas = sample.count(QLatin1Char(','));
        const auto tabs = sample.count(QLatin1Char('\t'));
        const auto semicolons = sample.count(QLatin1Char(';'));
        if (tabs > commas && tabs >= semicolons)
            m_separator = QLatin1Char('\t');
        else if (semicolons > commas && semicolons > tabs)
            m_separator = QLatin1Char(';');
    }

    void endField()
    {
        SheetCell cell;
        cell.text = std::move(m_field);
        m_row.append(std::move(cell));
        m_field = QString();
        m_quoted = false;
    }

    // A blank row is stored empty instead of being dropped, so that row numbers in messages still
    // match the sheet.
    void endRecord()
    {
        endField();
        // A line of nothing but empty fields is a blank row.
        bool blank = true;
        for (const SheetCell &c : std::as_const(m_row))
            blank = blank && c.text.isEmpty();
        if (blank)
            m_row.clear();
        m_ready.append(std::move(m_row));
        m_row = SheetRow();
        ++m_record;
    }

    // Splits decoded text into fields and records; the state carries over from chunk to chunk.
    // Runs of ordinary characters are copied whole.
    void parse(const QString &text)
    {
        const QChar *p = text.constData();
        const QChar *const end = p + text.size();
        const QChar quote = QLatin1Char('"');
        while (p < end) {
            if (m_inQuotes) {
                // A quote inside quotes is judged by the character after it, which may come with
                // the next chunk, so the decision waits in m_quoteSeen. In "a""b", the second of
                // the middle quotes adds one quote to the field and the last quote closes it.
                if (m_quoteSeen) {
                    m_quoteSeen = false;
                    if (*p == quote) {
                        m_field += quote; // a doubled quote inside quotes
                        ++p;
                        continue;
                    }
                    m_inQuotes = false; // the closing quote; this character is read as outside
                } else {
                    const QChar *q = p;
                    while (q < end && *q != quote)
                        ++q;
                    m_field.append(p, q - p);
                    p = q;
                    if (p < end) {
                        m_quoteSeen = true;
                        ++p;
                    }
                    continue;
                }
            }
            // CR, LF and CR LF each end one record. Without this flag the LF of a CR LF would end
            // a second, blank one; as a member it also works when the pair is split between
            // chunks.
            if (m_skipLineFeed) {
                m_skipLineFeed = false;
                if (*p == QLatin1Char('\n')) {
                    ++p;
                    continue;
                }
            }
            const QChar *q = p;
            while (q < end && *q != m_separator && *q != QLatin1Char('\r') && *q != QLatin1Char('\n') && *q != quote)
                ++q;
            if (q > p) {
                m_field.append(p, q - p);
                p = q;
                continue;
            }
            const QChar ch = *p++;
            if (ch == m_separator) {
                endField();
            } else if (ch == QLatin1Char('\r')) {
                endRecord();
                m_skipLineFeed = true;
            } else if (ch == QLatin1Char('\n')) {
                endRecord();
            } else if (m_field.isEmpty() && !m_quoted) {
                m_inQuotes = true; // a quote opening the field
                m_quoted = true;
            } else {
                m_field += ch; // a quote inside an unquoted field is an ordinary character
            }
        }
    }

    void finish()
    {
        // With m_quoteSeen set, the file's last character was the closing quote, so the field is
        // complete. Otherwise the quote is still open, and m_record + 1 is the row it began in,
        // since no record has ended since.
        if (m_inQuotes && !m_quoteSeen) {
            m_error = QStringLiteral("%1행에서 시작한 따옴표가 닫히지 않았습니다.").arg(m_record + 1);
            return;
        }
        m_inQuotes = false;
        // Ends a last line without a line break. After a final line break all three are empty, so
        // no extra row appears.
        if (!m_field.isEmpty() || !m_row.isEmpty() || m_quoted)
            endRecord();
    }

    std::unique_ptr<QIODevice> m_device;
    QStringDecoder m_decoder;
    iconv_t m_iconv = failedIconv();
    QByteArray m_carry;
    qint64 m_size = 0;
    qint64 m_consumed = 0;
    QChar m_separator = QLatin1Char(',');

    QList<SheetRow> m_ready;
    qsizetype m_readyAt = 0;
    SheetRow m_row;
    QString m_field;
    bool m_inQuotes = false;
    bool m_quoteSeen = false;
    // Set once the current field has opened with a quote; it tells an empty quoted field from no
    // field at all when the file ends.
    bool m_quoted = false;
    bool m_skipLineFeed = false;
    bool m_finished = false;
    // Records parsed so far, which may be ahead of m_rowsGiven, the records the caller has
    // received.
    int m_record = 0;
    int m_rowsGiven = 0;
    QString m_error;
};

} // namespace

SheetOpening openCsvFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    const QString label = QFileInfo(path).fileName();
    if (!file->open(QIODevice::ReadOnly))
        return Failure {QStringLiteral("'%1' 파일을 열 수 없습니다: %2").arg(label, file->errorString()), QString()};
    auto r = std::make_unique<CsvReader>();
    if (Status opened = r->open(std::move(file), label); !opened)
        return opened.failure();
    return std::unique_ptr<SheetReader>(std::move(r));
}

// The label stands in for a file name in messages. The data is set before opening, because QBuffer
// ignores setData() while it is open.
SheetOpening openCsvBytes(const QByteArray &bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    auto r = std::make_unique<CsvReader>();
    if (Status opened = r->open(std::move(buffer), QStringLiteral("CSV")); !opened)
        return opened.failure();
    return std::unique_ptr<SheetReader>(std::move(r));
}
