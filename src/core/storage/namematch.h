#pragma once
// How a name search matches a name. A text made only of Hangul initial consonants (초성, the
// compatibility jamo ㄱ to ㅎ, double ones included) matches a name whose sequence of initial
// consonants contains it: "ㅌㅇㄹㄴ" finds 타이레놀정500밀리그람, "ㅈㅇㅇ" finds 지오영. The
// sequence takes the initial of every Hangul syllable in order and passes over everything else
// (letters, digits, blanks). A text that mixes consonant letters with syllables or other
// characters ("타ㅇ", "Cㅌㅇ", "정ㅁ") is a substring character by character: a consonant letter
// matches a syllable with that initial (or the letter itself), any other character itself. Any
// other text is a plain substring, ASCII letter case ignored (in the mixed text too), as
// instr(lower(name), lower(text)) > 0 finds it. A missing name (null) matches nothing.
#include "core/common/result.h"

#include <QString>

class QSqlDatabase;

// The SQL function name_contains(name, text) with the rule above, on a connection of the
// program's. A failure says so in Korean; its detail is the engine's description when the engine
// refused the function (empty when the connection is not one of SQLite's).
Status registerNameMatching(const QSqlDatabase &db);

// True when the text is not empty and holds only Hangul consonant letters (U+3131 to U+314E; a
// cluster such as ㄳ, which an input method makes of ㄱ typed before ㅅ, stands for its two
// consonants).
bool isInitialConsonantText(QStringView text);

// The initial consonants of a name as compatibility jamo: "타이레놀정500" gives "ㅌㅇㄹㄴㅈ".
QString nameInitials(QStringView name);

// The rule of name_contains on texts.
bool nameContains(QStringView name, QStringView text);
