#pragma once
// Byte widths in code page 949, the Korean double-byte code page: a Hangul syllable is two bytes,
// a Latin letter, digit or space one. Stored columns and printed report columns are measured in
// these bytes, and texts are cut to them without ever splitting a two-byte character.
#include <QString>

// Length of the text's code page 949 form, in bytes. A character that the code page cannot
// represent (an emoji, a rare Hanja) counts as two bytes and is kept or cut as a whole.
int ansiByteLen(const QString &text);

// What stands at byte position n (counted from 1) of the text's byte form: 0 a one-byte
// character (also beyond the end and for n <= 0), 1 the first byte of a two-byte character,
// 2 its second byte.
int cutStateOf(const QString &text, int n);

// The text cut to at most n bytes. When byte n would split a two-byte character, the cut is one
// byte earlier and a space is appended, so a shortened text is always exactly n bytes long.
// A text that fits is returned unchanged, never padded.
QString fitToBytes(const QString &text, int n);

// The text without control characters (U+0000 to U+001F and U+007F): tabs, line breaks and the
// like that a paste or an input method can put into a one-line box, and that no stored or
// printed column can hold. `position`, when given, is a place in the text and is moved with it.
QString withoutControlCharacters(const QString &text, int *position = nullptr, QChar kept = QChar());
