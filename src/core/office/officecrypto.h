#pragma once
// The secrets of the office service: random values for tokens, session ids and enrolment codes,
// their hashes (the only form in which they are kept), and password hashes (argon2id).
#include <QByteArray>
#include <QString>

// Starts libsodium; false when it cannot (no random source).
bool initOfficeCrypto();

// A random 256-bit value as 64 hexadecimal digits.
QByteArray randomToken();
// A one-time enrolment code a person can type: 12 letters and digits from an alphabet without
// look-alikes, in groups of four ("ABCD-EFGH-JKLM").
QString randomEnrolmentCode();
// The code as typed, made canonical (letter case, spaces and hyphens aside).
QString canonicalCode(const QString &typed);

// The SHA-256 of a token, a session id or a code, as kept in the database ("\x..." bytea text).
QByteArray secretHash(const QByteArray &secret);

// An argon2id hash of a password in libsodium's text form; empty when memory ran out.
QByteArray hashPassword(const QString &password);
bool passwordMatches(const QByteArray &stored, const QString &password);

// Compares two byte strings in time that does not depend on where they differ.
bool sameSecret(const QByteArray &a, const QByteArray &b);
