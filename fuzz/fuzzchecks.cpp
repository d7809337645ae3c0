#include "fuzzchecks.h"

#include "bytetext.h"
#include "numbers.h"

#include <QString>

#include <cmath>
#include <cstdlib>

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

void CheckFitBytes(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    const int width = static_cast<int>(static_cast<int8_t>(data[0])); // -128 .. 127
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const QString out = FitBytes(text, width);
    const int outLen = AnsiByteLen(out);
    const int inLen = AnsiByteLen(text);
    require(outLen <= (width > 0 ? width : 0));
    if (width > 0 && inLen > width) {
        require(outLen == width);
        require(text.startsWith(out) || (out.endsWith(QLatin1Char(' ')) && text.startsWith(out.chopped(1))));
    } else if (width > 0) {
        require(out == text);
    }
    if (!out.isEmpty())
        require(!out.back().isHighSurrogate());
    const int state = CutState(text, width);
    require(state >= 0 && state <= 2);
}

void CheckNumberReaders(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const double v = LeadingNumber(text);
    (void)FormatNumber(v);
    (void)FormatNumber(v * v);
    const auto whole = WholeNumber(text);
    if (whole) {
        // A whole number the save accepts is a 32-bit value that the amounts read alike, apart
        // from the rounding of a fraction.
        require(std::fabs(static_cast<double>(*whole) - LeadingNumber(text)) <= 0.5 + 1e-9 * std::fabs(v));
        const QString shown = FormatNumber(static_cast<qint64>(*whole));
        require(*whole == 0 ? shown.isEmpty() : WholeNumber(shown) == whole);
    }
}
