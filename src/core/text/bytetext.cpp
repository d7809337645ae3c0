#include "core/text/bytetext.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace {

// One character of the text (a code point, surrogate pairs joined) with its byte width.
struct Piece {
    int start; // index into the QString
    int length; // 1 or 2 QChars
    int bytes; // 1 or 2
};

// iconv_open reports failure as (iconv_t)-1.
iconv_t failedIconv()
{
    return reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr): iconv's own failure value
}

class Cp949Width
{
public:
    Cp949Width() : m_cd(iconv_open("CP949", "UTF-32LE")) { }
    ~Cp949Width()
    {
        if (m_cd != failedIconv())
            iconv_close(m_cd);
    }
    Cp949Width(const Cp949Width &) = delete;
    Cp949Width &operator=(const Cp949Width &) = delete;

    int width(char32_t cp)
    {
        if (cp < 0x80)
            return 1;
        // Hangul syllables and CJK ideographs are the common case; the code page either holds
        // them as two bytes or not at all, and an unrepresentable one counts as two as well.
        if ((cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x4E00 && cp <= 0x9FFF))
            return 2;
        if (m_cd == failedIconv())
            return 2;
        unsigned char in[4]
            = {static_cast<unsigned char>(cp & 0xFF), static_cast<unsigned char>((cp >> 8) & 0xFF),
               static_cast<unsigned char>((cp >> 16) & 0xFF), static_cast<unsigned char>((cp >> 24) & 0xFF)};
        char out[8];
        char *inp = reinterpret_cast<char *>(in);
        char *outp = out;
        size_t inLeft = sizeof in;
        size_t outLeft = sizeof out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(m_cd, &inp, &inLeft, &outp, &outLeft);
        if (r == static_cast<size_t>(-1))
            return 2;
        const auto written = static_cast<int>(sizeof out - outLeft);
        return written == 1 ? 1 : 2;
    }

private:
    iconv_t m_cd;
};

std::vector<Piece> pieces(const QString &text)
{
    thread_local Cp949Width widths;
    std::vector<Piece> result;
    result.reserve(static_cast<size_t>(text.size()));
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        char32_t cp = c.unicode();
        int len = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(c, text.at(i + 1));
            len = 2;
        } else if (c.isSurrogate()) {
            cp = 0xFFFD; // a lone surrogate is not a character; treat it as an unrepresentable one
        }
        result.push_back({i, len, widths.width(cp)});
        i += len;
    }
    return result;
}

} // namespace

int ansiByteLen(const QString &text)
{
    int total = 0;
    for (const Piece &p : pieces(text))
        total += p.bytes;
    return total;
}

int cutStateOf(const QString &text, int n)
{
    if (n <= 0)
        return 0;
    int d = 1; // byte position of the next character
    int result = 0;
    for (const Piece &p : pieces(text)) {
        if (d > n)
            break;
        result = p.bytes == 2 ? 1 : 0;
        d += p.bytes;
    }
    if (d <= n)
        return 0; // n lies beyond the end of the text
    if (d - 1 == n && result == 1)
        return 2;
    return result;
}

QString fitToBytes(const QString &text, int n)
{
    if (text.isEmpty() || n <= 0)
        return QString();
    const std::vector<Piece> ps = pieces(text);
    int total = 0;
    for (const Piece &p : ps)
        total += p.bytes;
    if (n >= total)
        return text;
    int used = 0;
    int end = 0; // QChar index after the last whole character kept
    for (const Piece &p : ps) {
        if (used + p.bytes > n)
            break;
        used += p.bytes;
        end = p.start + p.length;
    }
    QString result = text.left(end);
    if (used < n)
        result += QLatin1Char(' '); // byte n would have split a two-byte character
    return result;
}

QString withoutControlCharacters(const QString &text, int *position, QChar kept)
{
    QString out;
    out.reserve(text.size());
    int moved = position ? *position : 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c < 0x20 || c == 0x7F) && (kept.isNull() || text.at(i) != kept)) {
            if (position && i < *position)
                --moved;
            continue;
        }
        out += text.at(i);
    }
    if (position)
        *position = moved;
    return out;
}
