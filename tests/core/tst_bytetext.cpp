/*
 * Checks text helpers that measure a string in bytes of code page 949, where a Korean syllable
 * takes two bytes and a Latin letter one, and that cut it to a byte width without splitting a
 * character. Tables of rows fix the edge cases of fitToBytes(), cutStateOf() and
 * withoutControlCharacters(). A run over random texts then checks fitToBytes() against rules that
 * hold for any input, using ansiByteLen() as the measure, so an error in that function would show
 * in both places.
 */
#include "core/text/bytetext.h"

#include <QRandomGenerator>
#include <QTest>

class TestByteText : public QObject
{
    Q_OBJECT
private slots:
    void fitBytes_data();
    void fitBytes();
    void cutState_data();
    void cutState();
    void byteLength();
    void randomTextsKeepTheRules();
    void controlCharacters_data();
    void controlCharacters();
};

void TestByteText::fitBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    const QString three = QStringLiteral("가나다");
    // clang-format off
    QTest::newRow("3 syllables to 4") << three << 4 << QStringLiteral("가나");
    // Three bytes hold one syllable and half of the next. The half is replaced by a space, so the
    // result still fills exactly 3 bytes.
    QTest::newRow("3 syllables to 3") << three << 3 << QStringLiteral("가 ");
    QTest::newRow("3 syllables to 1") << three << 1 << QStringLiteral(" ");
    QTest::newRow("ab + syllable to 3") << QStringLiteral("ab가") << 3 << QStringLiteral("ab ");
    QTest::newRow("a syllable b to 3") << QStringLiteral("a가b") << 3 << QStringLiteral("a가");
    QTest::newRow("abc to 2") << QStringLiteral("abc") << 2 << QStringLiteral("ab");
    QTest::newRow("abc to 3") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
    // The space only stands in for a split character; a text shorter than the width is returned as
    // it is.
    QTest::newRow("abc to 5, not padded") << QStringLiteral("abc") << 5 << QStringLiteral("abc");
    QTest::newRow("empty") << QString() << 10 << QString();
    QTest::newRow("width 0") << QStringLiteral("abc") << 0 << QString();
    // A negative width acts like 0 and gives an empty text.
    QTest::newRow("width -1") << QStringLiteral("가") << -1 << QString();
    QTest::newRow("exactly n, ends two-byte") << QStringLiteral("a가") << 3 << QStringLiteral("a가");
    QTest::newRow("12 syllables to 20") << QStringLiteral("가나다라마바사아자차카타") << 20 << QStringLiteral("가나다라마바사아자차");
    QTest::newRow("똠 is in the code page") << QStringLiteral("똠방각하") << 5 << QStringLiteral("똠방 ");
    // Characters outside code page 949 count as two bytes and are kept or dropped whole.
    QTest::newRow("emoji kept whole") << QStringLiteral("a😀b") << 3 << QStringLiteral("a😀");
    // One byte is left after the a, which is too little for the emoji, so a space takes its place.
    // In the QString the emoji is two code units, and both must go together.
    QTest::newRow("emoji not split") << QStringLiteral("a😀b") << 2 << QStringLiteral("a ");
    // clang-format on
}

void TestByteText::fitBytes()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(fitToBytes(text, width), expected);
}

// The state describes the n-th byte, counted from 1: 1 is the first half of a two-byte character,
// 2 its second half, and 0 a one-byte character or no byte at all, as with n at 0 or past the end.
void TestByteText::cutState_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("state");
    QTest::newRow("second byte") << QStringLiteral("가나다") << 4 << 2;
    // Byte 3 is the first half of the second syllable, so a cut here would split it; this is the
    // case in which fitToBytes() puts a space.
    QTest::newRow("first byte") << QStringLiteral("가나다") << 3 << 1;
    QTest::newRow("end of text two-byte") << QStringLiteral("가나다") << 6 << 2;
    QTest::newRow("end of text one-byte") << QStringLiteral("가a") << 3 << 0;
    QTest::newRow("beyond") << QStringLiteral("가나다") << 7 << 0;
    QTest::newRow("zero") << QStringLiteral("가") << 0 << 0;
    QTest::newRow("latin") << QStringLiteral("abc") << 2 << 0;
}

void TestByteText::cutState()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(int, state);
    QCOMPARE(cutStateOf(text, n), state);
}

void TestByteText::byteLength()
{
    QCOMPARE(ansiByteLen(QString()), 0);
    // Five syllables make 10 bytes and the five characters of 500mg make 5.
    QCOMPARE(ansiByteLen(QStringLiteral("타이레놀정500mg")), 15);
    QCOMPARE(ansiByteLen(QStringLiteral("a 1")), 3);
    QCOMPARE(ansiByteLen(QStringLiteral("藥")), 2); // a Hanja of the code page
}

void TestByteText::randomTextsKeepTheRules()
{
    const QString alphabet = QStringLiteral("가나다똠힣abcXYZ019 -藥");
    const QString emoji = QStringLiteral("😀");
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator rng(949);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        const int len = rng.bounded(0, 30);
        for (int i = 0; i < len; ++i) {
            if (rng.bounded(12) == 0)
                text += emoji;
            else
                text += alphabet.at(rng.bounded(alphabet.size()));
        }
        // From -1 to 100, while the longest text of 29 characters takes 58 bytes, so texts that
        // are cut and texts that fit both occur.
        const int n = rng.bounded(-1, 101);
        const QString out = fitToBytes(text, n);
        const int outLen = ansiByteLen(out);
        QVERIFY2(outLen <= qMax(n, 0), qPrintable(text));
        const bool cut = n >= 0 && ansiByteLen(text) > n;
        if (cut) {
            // A cut text fills the width exactly, as the space makes up for the byte lost with a
            // split character.
            QCOMPARE(outLen, n);
            const bool endsInSpace = out.endsWith(QLatin1Char(' '));
            // The result is either a plain beginning of the text or such a beginning plus the
            // space put in. Both are tried because the alphabet has a space of its own, so a final
            // space may also belong to the text.
            QVERIFY(text.startsWith(out) || (endsInSpace && text.startsWith(out.chopped(1))));
        } else if (n > 0) {
            QCOMPARE(out, text);
        }
        // Never half a character: no lone surrogate at the end.
        QVERIFY(out.isEmpty() || !out.back().isHighSurrogate());
    }
}

void TestByteText::controlCharacters_data()
{
    QTest::addColumn<QString>("text");
    // A position in the text, such as a cursor, counted in code units. It moves back by the number
    // of characters removed before it.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedPosition");
    // clang-format off
    QTest::newRow("plain text stays") << QStringLiteral("가나 abc") << 3 << QStringLiteral("가나 abc") << 3;
    // Of the five characters before the position only a and b remain, so 5 becomes 2.
    QTest::newRow("tab and line breaks") << QStringLiteral("a\tb\r\nc") << 5 << QStringLiteral("abc") << 2;
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << 3 << QStringLiteral("ab") << 2;
    QTest::newRow("U+001F and U+007F") << QStringLiteral("\x1f가\x7f") << 3 << QStringLiteral("가") << 1;
    // The tab lies behind the position, so its removal does not move it.
    QTest::newRow("after the position") << QStringLiteral("ab\tc") << 1 << QStringLiteral("abc") << 1;
    // Only characters below U+0020 and U+007F are removed; U+0080 marks the upper edge of that
    // rule.
    QTest::newRow("space and U+0080 are kept") << QStringLiteral(" \u0080 ") << 0 << QStringLiteral(" \u0080 ") << 0;
    QTest::newRow("only control characters") << QStringLiteral("\n\n") << 2 << QString() << 0;
    // clang-format on
}

void TestByteText::controlCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QString, expected);
    QFETCH(int, expectedPosition);
    QCOMPARE(withoutControlCharacters(text), expected);
    int pos = position;
    // The position is read and written through the pointer. Passing it must not change the
    // resulting text, so both forms are compared with the same expectation.
    QCOMPARE(withoutControlCharacters(text, &pos), expected);
    QCOMPARE(pos, expectedPosition);
}

QTEST_GUILESS_MAIN(TestByteText)
#include "tst_bytetext.moc"
