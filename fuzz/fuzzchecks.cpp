/*
 * Turns raw bytes into texts, numbers and cells, runs the core's functions on them and checks
 * rules that must hold for whatever comes in, since no expected output exists for random input.
 * The checks are independent and keep no state between calls; they share only require, which
 * aborts so that a broken rule shows up as a crash. QString::fromUtf8 replaces malformed
 * sequences, so the functions under test get well-formed text even from random bytes.
 */
#include "fuzzchecks.h"

#include "core/druglist/barcode.h"
#include "core/druglist/sheetreader.h"
#include "core/entries/entryvalues.h"
#include "core/text/bytetext.h"
#include "core/text/numbers.h"
#include "core/workbook/xlswriter.h"

#include <QByteArray>
#include <QDate>
#include <memory>

#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <cstdlib>

namespace {

void require(bool ok)
{
    // An explicit abort, unlike assert, stays in builds that define NDEBUG.
    if (!ok)
        std::abort();
}

} // namespace

void checkFitBytes(const uint8_t *data, size_t size)
{
    // The first byte is the width, so an empty input has nothing to check.
    if (size < 1)
        return;
    // The signed cast brings in negative widths: byte 0xFF gives -1.
    const int width = static_cast<int>(static_cast<int8_t>(data[0])); // -128 .. 127
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const QString out = fitToBytes(text, width);
    const int outLen = ansiByteLen(out);
    const int inLen = ansiByteLen(text);
    // A width of zero or less must give a text of no bytes.
    require(outLen <= (width > 0 ? width : 0));
    if (width > 0 && inLen > width) {
        // A cut text fills the width exactly. With two characters of two bytes each and width 3,
        // the first fits, the second does not, and one blank makes up the third byte; hence the
        // two forms accepted next.
        require(outLen == width);
        require(text.startsWith(out) || (out.endsWith(QLatin1Char(' ')) && text.startsWith(out.chopped(1))));
    } else if (width > 0) {
        require(out == text);
    }
    // The decoded input has no lone surrogates, so a high surrogate at the end could only come
    // from a cut through the middle of a pair.
    if (!out.isEmpty())
        require(!out.back().isHighSurrogate());
    const int state = cutStateOf(text, width);
    require(state >= 0 && state <= 2);
}

void checkNumberReaders(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const double v = leadingNumber(text);
    (void)formatNumber(v);
    (void)formatNumber(v * v);
    const auto whole = wholeNumber(text);
    // The bound below leaves room for rounding: a text that leadingNumber reads as 2.5 may become
    // 2 or 3, but 4 aborts.
    if (whole) {
        // A whole number the save accepts is a 32-bit value that the amounts read alike, apart
        // from the rounding of a fraction.
        require(std::fabs(static_cast<double>(*whole) - leadingNumber(text)) <= 0.5 + 1e-9 * std::fabs(v));
        const QString shown = formatNumber(static_cast<qint64>(*whole));
        // Zero is shown as empty text, so only other values have to read back as themselves.
        require(*whole == 0 ? shown.isEmpty() : wholeNumber(shown) == whole);
    }
}

void checkDateText(const uint8_t *data, size_t size)
{
    const QString stored = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString shown = dateMaskText(stored);
    // The length is checked first because the loop reads ten positions.
    require(shown.size() == 10);
    for (int i = 0; i < 10; ++i) {
        const QChar c = shown.at(i);
        if (i == 4 || i == 7)
            require(c == QLatin1Char('-'));
        else
            require(c == QLatin1Char('_') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')));
    }
    // A text already in mask form must pass through unchanged.
    require(dateMaskText(shown) == shown);
    const QString kept = storedDate(shown);
    // Only the empty mask may be stored as nothing; a partly filled date must be kept as shown,
    // not dropped.
    require(kept.isEmpty() ? shown == kEmptyDate : kept == shown);
}

void checkWorkbookCells(const uint8_t *data, size_t size)
{
    // The input is a series of cells: a kind byte, then for a number 8 bytes of a double, for a
    // text a length byte and that many bytes of UTF-8; every 16 cells make a row.
    QList<QVariantList> rows;
    QVariantList row;
    size_t i = 0;
    while (i < size) {
        // The remainder picks one of four kinds, so no byte value is refused.
        const uint8_t kind = data[i++] % 4;
        if (kind == 0) {
            double v = 0;
            // A number cut short ends the decoding, but the cells read before it are still
            // written.
            if (size - i < sizeof v)
                break;
            // The eight bytes may be unaligned, hence the copy. They can hold any bit pattern, so
            // NaN and infinity reach the writer too.
            std::memcpy(&v, data + i, sizeof v);
            i += sizeof v;
            row << v;
        } else if (kind == 1) {
            if (i >= size)
                break;
            const size_t want = data[i];
            ++i;
            // The length is held to what is left: a length byte of 200 with 5 bytes remaining
            // reads 5.
            const size_t len = std::min<size_t>(want, size - i);
            row << QString::fromUtf8(reinterpret_cast<const char *>(data + i), static_cast<qsizetype>(len));
            i += len;
        } else if (kind == 2) {
            row << QVariant();
        } else {
            // The kind byte is itself the value, and i has already moved past it: 0xFF has
            // remainder 3 and gives -1, 0x07 gives 7.
            row << static_cast<qint64>(static_cast<int8_t>(data[i - 1]));
        }
        if (row.size() == 16) {
            rows << row;
            row.clear();
        }
    }
    // The last row may have fewer than 16 cells. An empty input gives no rows at all, and the
    // writer must still succeed.
    if (!row.isEmpty())
        rows << row;
    const Result<QByteArray> book = xlsWorkbookBytes(rows, QStringLiteral("Sheet1"));
    require(book.ok());
    const QByteArray &bytes = book.value();
    // The compound file is laid out in 512-byte sectors, so any other length would mean an
    // incomplete one.
    require(bytes.size() % 512 == 0);
    require(bytes.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")));
}

void checkBarcode(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const ScannedBarcode r = parseBarcode(text);
    // This also catches the group separator 0x1D, which ends variable-length GS1 fields and must
    // not remain in a lot or serial.
    const auto noControl = [](const QString &s) {
        return std::none_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    };
    switch (r.kind) {
    case BarcodeKind::NotABarcode:
        require(r.gtin.isEmpty() && r.expiry.isEmpty() && r.lot.isEmpty() && r.serial.isEmpty() && r.error.isEmpty());
        break;
    case BarcodeKind::Invalid:
        require(!r.error.isEmpty());
        require(r.gtin.isEmpty() && r.expiry.isEmpty() && r.lot.isEmpty() && r.serial.isEmpty());
        break;
    case BarcodeKind::Valid: {
        require(r.error.isEmpty());
        require(r.gtin.size() == 14);
        require(std::all_of(r.gtin.begin(), r.gtin.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
        // The first 13 digits, weighted 3 and 1 in turn, determine the last: 0001234560001 sums to
        // 48, and 2 more reach 50, so the code ends in 2.
        require(gs1CheckDigit(QStringView(r.gtin).left(13)) == r.gtin.back().digitValue());
        if (!r.expiry.isEmpty()) {
            // An impossible day such as 31 February gives an invalid QDate and aborts here.
            const QDate d = QDate::fromString(r.expiry, QStringLiteral("yyyy-MM-dd"));
            require(d.isValid() && d.year() >= 2000 && d.year() <= 2099);
        }
        require(noControl(r.lot) && noControl(r.serial));
        // The same number written as a plain GTIN-14, an EAN-13 and a parenthesised (01).
        require(parseBarcode(r.gtin).gtin == r.gtin);
        require(parseBarcode(QStringLiteral("(01)") + r.gtin).gtin == r.gtin);
        // Not every GTIN-14 has an EAN-13 form; an empty one is skipped.
        if (!r.ean13().isEmpty())
            require(parseBarcode(r.ean13()).gtin == r.gtin);
        break;
    }
    }
    // Blanks around a scan change nothing.
    const ScannedBarcode padded = parseBarcode(QStringLiteral(" ") + text + QStringLiteral(" "));
    require(padded.kind == r.kind && padded.gtin == r.gtin && padded.expiry == r.expiry);
}

void checkSheetReaders(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const bool xlsx : {true, false}) {
        // Both readers get the same bytes, so each also meets input meant for the other.
        SheetOpening opened = xlsx ? openXlsxBytes(bytes) : openCsvBytes(bytes);
        if (!opened) {
            require(!opened.message().isEmpty());
            continue;
        }
        const std::unique_ptr<SheetReader> reader = std::move(opened).value();
        SheetRow row;
        int last = 0;
        int rows = 0;
        // The row limit bounds the time spent on one input, as a small compressed package can
        // unfold into very many rows.
        while (reader->next(row) && rows < 100000) {
            ++rows;
            // Since last starts at 0, the first row number must be at least 1; gaps between
            // numbers are allowed.
            require(reader->rowNumber() > last);
            last = reader->rowNumber();
            require(reader->progress() >= 0.0 && reader->progress() <= 1.0);
            // 16384 is the column limit of an .xlsx sheet.
            require(row.size() <= 16384);
        }
        // Full progress is required only when the reader ran out of rows by itself, not when it
        // failed or the row limit stopped the loop.
        if (!xlsx && reader->error().isEmpty() && rows < 100000)
            require(reader->progress() == 1.0);
    }
}
