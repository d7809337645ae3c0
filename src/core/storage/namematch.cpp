#include "core/storage/namematch.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The 19 initial consonants, numbered as Unicode numbers the initials of the syllables.
constexpr std::array<char16_t, 19> kInitialJamo
    = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
       0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

// Compatibility jamo U+3131 to U+314E as initial numbers: one, or two for a cluster; -1 none.
struct JamoInitials {
    signed char first;
    signed char second;
};
constexpr std::array<JamoInitials, 30> kJamoInitials = {{
    {0, -1}, // ㄱ
    {1, -1}, // ㄲ
    {0, 9}, // ㄳ
    {2, -1}, // ㄴ
    {2, 12}, // ㄵ
    {2, 18}, // ㄶ
    {3, -1}, // ㄷ
    {4, -1}, // ㄸ
    {5, -1}, // ㄹ
    {5, 0}, // ㄺ
    {5, 6}, // ㄻ
    {5, 7}, // ㄼ
    {5, 9}, // ㄽ
    {5, 16}, // ㄾ
    {5, 17}, // ㄿ
    {5, 18}, // ㅀ
    {6, -1}, // ㅁ
    {7, -1}, // ㅂ
    {8, -1}, // ㅃ
    {7, 9}, // ㅄ
    {9, -1}, // ㅅ
    {10, -1}, // ㅆ
    {11, -1}, // ㅇ
    {12, -1}, // ㅈ
    {13, -1}, // ㅉ
    {14, -1}, // ㅊ
    {15, -1}, // ㅋ
    {16, -1}, // ㅌ
    {17, -1}, // ㅍ
    {18, -1}, // ㅎ
}};

constexpr char32_t kFirstSyllable = 0xAC00;
constexpr char32_t kLastSyllable = 0xD7A3;
constexpr char32_t kSyllablesPerInitial = 21 * 28;

bool isConsonantJamo(char32_t c)
{
    return c >= 0x3131 && c <= 0x314E;
}

// Appends the initial numbers (0 to 18) that a character gives: a syllable its initial, a
// consonant letter itself (a cluster its two); anything else gives none.
template<typename Out> void appendInitials(char32_t c, Out &out)
{
    if (c >= kFirstSyllable && c <= kLastSyllable) {
        out.push_back(static_cast<char>((c - kFirstSyllable) / kSyllablesPerInitial));
    } else if (isConsonantJamo(c)) {
        const JamoInitials j = kJamoInitials[c - 0x3131];
        out.push_back(static_cast<char>(j.first));
        if (j.second >= 0)
            out.push_back(static_cast<char>(j.second));
    }
}

// The next code point of UTF-8 text; a byte that starts no valid sequence is passed over as
// itself (it can be no Hangul).
char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char b = *p++;
    if (b < 0xE0 || b >= 0xF0 || end - p < 2)
        return b; // ASCII, two- and four-byte characters: never Hangul letters
    if ((p[0] & 0xC0) != 0x80 || (p[1] & 0xC0) != 0x80)
        return b;
    const char32_t c = (char32_t(b & 0x0F) << 12) | (char32_t(p[0] & 0x3F) << 6) | char32_t(p[1] & 0x3F);
    p += 2;
    return c;
}

// A small buffer on the stack for the initials of one name; longer names go to the heap.
class InitialBuffer
{
public:
    void push_back(char c)
    {
        if (m_size < m_small.size())
            m_small[m_size] = c;
        else {
            if (m_large.empty())
                m_large.assign(m_small.data(), m_small.size());
            m_large.push_back(c);
        }
        ++m_size;
    }
    const char *data() const { return m_large.empty() ? m_small.data() : m_large.data(); }
    size_t size() const { return m_size; }

private:
    std::array<char, 256> m_small {};
    std::string m_large;
    size_t m_size = 0;
};

bool containsBytes(const char *hay, size_t hayLen, const std::string &needle)
{
    if (needle.empty())
        return true;
    if (needle.size() > hayLen)
        return false;
    const char first = needle[0];
    const size_t last = hayLen - needle.size();
    for (size_t i = 0; i <= last; ++i) {
        if (hay[i] == first && std::memcmp(hay + i + 1, needle.data() + 1, needle.size() - 1) == 0)
            return true;
    }
    return false;
}

unsigned char asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// One character of a text that mixes consonant letters with other characters: a consonant
// letter (initial >= 0) matches a syllable with that initial or the letter itself; any other
// character matches itself, ASCII letters lowered.
struct MixedUnit {
    char32_t c;
    signed char initial;
};

// The searched text, read once per statement: the initial numbers of an initial-consonant text,
// the characters of a text that mixes consonant letters with others, or the bytes of any other
// text with its ASCII letters lowered.
struct SearchText {
    enum class Kind { Initials, Mixed, Plain };
    Kind kind = Kind::Plain;
    std::string bytes;
    std::vector<MixedUnit> units;
};

char32_t lowerCodePoint(char32_t c)
{
    return c < 0x80 ? asciiLower(static_cast<unsigned char>(c)) : c;
}

SearchText readSearchText(const unsigned char *text, size_t len)
{
    SearchText s;
    const unsigned char *p = text;
    const unsigned char *end = text + len;
    bool onlyConsonants = len > 0;
    bool anyConsonant = false;
    std::string initials;
    while (p < end) {
        const char32_t c = nextCodePoint(p, end);
        if (isConsonantJamo(c)) {
            anyConsonant = true;
            appendInitials(c, initials);
        } else {
            onlyConsonants = false;
        }
    }
    if (onlyConsonants) {
        s.kind = SearchText::Kind::Initials;
        s.bytes = std::move(initials);
        return s;
    }
    if (anyConsonant) {
        s.kind = SearchText::Kind::Mixed;
        for (p = text; p < end;) {
            const char32_t c = nextCodePoint(p, end);
            if (!isConsonantJamo(c)) {
                s.units.push_back({lowerCodePoint(c), -1});
                continue;
            }
            // A cluster stands for its two consonants, each in a position of its own.
            std::string own;
            appendInitials(c, own);
            for (char i : own)
                s.units.push_back({kInitialJamo[static_cast<unsigned char>(i)], static_cast<signed char>(i)});
        }
        return s;
    }
    s.bytes.resize(len);
    for (size_t i = 0; i < len; ++i)
        s.bytes[i] = static_cast<char>(asciiLower(text[i]));
    return s;
}

bool unitMatches(const MixedUnit &u, char32_t c)
{
    if (u.initial < 0)
        return lowerCodePoint(c) == u.c;
    if (c >= kFirstSyllable && c <= kLastSyllable)
        return static_cast<signed char>((c - kFirstSyllable) / kSyllablesPerInitial) == u.initial;
    return c == u.c;
}

// A text that mixes consonant letters with other characters: a substring, character by character.
bool mixedMatches(const unsigned char *name, size_t len, const std::vector<MixedUnit> &units)
{
    std::array<char32_t, 256> small {};
    std::vector<char32_t> large;
    char32_t *chars = small.data();
    if (len > small.size()) {
        large.resize(len);
        chars = large.data();
    }
    size_t count = 0;
    for (const unsigned char *p = name, *end = name + len; p < end;)
        chars[count++] = nextCodePoint(p, end);
    if (units.size() > count)
        return false;
    for (size_t i = 0; i + units.size() <= count; ++i) {
        size_t k = 0;
        while (k < units.size() && unitMatches(units[k], chars[i + k]))
            ++k;
        if (k == units.size())
            return true;
    }
    return false;
}

bool nameMatches(const unsigned char *name, size_t len, const SearchText &search)
{
    if (search.kind == SearchText::Kind::Mixed)
        return mixedMatches(name, len, search.units);
    if (search.kind == SearchText::Kind::Initials) {
        InitialBuffer initials;
        const unsigned char *p = name;
        const unsigned char *end = name + len;
        while (p < end) {
            if (*p < 0x80) {
                ++p; // the common case: nothing to decode
                continue;
            }
            appendInitials(nextCodePoint(p, end), initials);
        }
        return containsBytes(initials.data(), initials.size(), search.bytes);
    }
    const std::string &needle = search.bytes;
    if (needle.size() > len)
        return false;
    const size_t last = len - needle.size();
    for (size_t i = 0; i <= last; ++i) {
        size_t k = 0;
        while (k < needle.size() && asciiLower(name[i + k]) == static_cast<unsigned char>(needle[k]))
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

void nameContainsFunction(sqlite3_context *ctx, int /*argc*/, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The searched text is the same for every row of a statement: it is read once and kept.
    auto *kept = static_cast<SearchText *>(sqlite3_get_auxdata(ctx, 1));
    std::unique_ptr<SearchText> fresh;
    if (!kept) {
        const unsigned char *text = sqlite3_value_text(argv[1]);
        const int textLen = sqlite3_value_bytes(argv[1]);
        if (!text && textLen > 0) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        fresh = std::make_unique<SearchText>(readSearchText(text, static_cast<size_t>(textLen)));
        kept = fresh.get();
    }
    const unsigned char *name = sqlite3_value_text(argv[0]);
    const int nameLen = sqlite3_value_bytes(argv[0]);
    if (!name && nameLen > 0) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_result_int(ctx, nameMatches(name, static_cast<size_t>(nameLen), *kept) ? 1 : 0);
    // Last, as the engine may let go of the kept text at once.
    if (fresh)
        sqlite3_set_auxdata(ctx, 1, fresh.release(), [](void *p) { delete static_cast<SearchText *>(p); });
}

} // namespace

Status registerNameMatching(const QSqlDatabase &db)
{
    const QString refused = QStringLiteral("데이터베이스 연결에 이름 검색 함수를 등록할 수 없습니다.");
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return Failure {refused, QString()};
    sqlite3 *engine = *static_cast<sqlite3 *const *>(handle.data());
    const int rc
        = sqlite3_create_function_v2(engine, "name_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                     nullptr, nameContainsFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return Failure {refused, QString::fromUtf8(sqlite3_errmsg(engine))};
    return {};
}

bool isInitialConsonantText(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (!isConsonantJamo(c.unicode()))
            return false;
    return true;
}

QString nameInitials(QStringView name)
{
    std::string initials;
    for (QChar c : name)
        appendInitials(c.unicode(), initials);
    QString out;
    for (char i : initials)
        out += QChar(kInitialJamo[static_cast<unsigned char>(i)]);
    return out;
}

bool nameContains(QStringView name, QStringView text)
{
    const QByteArray n = name.toUtf8();
    const QByteArray t = text.toUtf8();
    return nameMatches(
        reinterpret_cast<const unsigned char *>(n.constData()), static_cast<size_t>(n.size()),
        readSearchText(reinterpret_cast<const unsigned char *>(t.constData()), static_cast<size_t>(t.size())));
}
