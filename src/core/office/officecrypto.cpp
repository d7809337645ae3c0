/*
 * Makes random tokens and enrolment codes, and hashes and compares secrets and passwords, with
 * libsodium and Qt's SHA-256. initOfficeCrypto() must succeed before the libsodium calls are used.
 */
#include "core/office/officecrypto.h"

#include <QCryptographicHash>

#include <sodium.h>

#include <array>

bool initOfficeCrypto()
{
    // sodium_init() gives 1 when it has already run, so a repeated call also succeeds.
    return sodium_init() >= 0;
}

QByteArray randomToken()
{
    std::array<unsigned char, 32> bytes {};
    randombytes_buf(bytes.data(), bytes.size());
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())).toHex();
}

namespace {
// No 0/O, 1/I/L: a code read from a letter is typed without doubt.
constexpr char kCodeAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
} // namespace

QString randomEnrolmentCode()
{
    QString code;
    // Leaves out the terminating NUL, which could otherwise be drawn as a letter.
    constexpr uint32_t kLetters = sizeof(kCodeAlphabet) - 1;
    for (int i = 0; i < 12; ++i) {
        // Hyphens go before letters 4 and 8, giving three groups of four.
        if (i > 0 && i % 4 == 0)
            code += QLatin1Char('-');
        code += QLatin1Char(kCodeAlphabet[randombytes_uniform(kLetters)]);
    }
    return code;
}

QString canonicalCode(const QString &typed)
{
    QString out;
    for (const QChar c : typed) {
        if (c == QLatin1Char('-') || c.isSpace())
            continue;
        out += c.toUpper();
    }
    return out;
}

QByteArray secretHash(const QByteArray &secret)
{
    return QByteArray("\\x") + QCryptographicHash::hash(secret, QCryptographicHash::Sha256).toHex();
}

QByteArray hashPassword(const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    std::array<char, crypto_pwhash_STRBYTES> out {};
    // A random salt makes each result differ, so a password is checked with passwordMatches(), not
    // by comparing hashes. Failure, such as too little memory, gives an empty array, which
    // passwordMatches() refuses.
    if (crypto_pwhash_str_alg(out.data(), utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return QByteArray(out.data());
}

bool passwordMatches(const QByteArray &stored, const QString &password)
{
    if (stored.isEmpty())
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size()))
        == 0;
}

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // sodium_memcmp() takes one length for both buffers, so unequal sizes must be settled first.
    if (a.size() != b.size())
        return false;
    return sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}
