#pragma once
// Hangul typed through an input method (ibus-hangul, fcitx5-hangul). The input method shows the
// syllable it is composing in the box (the pre-edit) and commits it on the next key. Here the
// composed syllable belongs to the box where it was typed and arrives there whole and once,
// whatever moves the focus: a key, a click, a button, or a full box moving on by itself.
#include <Qt>

#include <functional>

class QLineEdit;
class QWidget;

// Watches the input method's events for the whole program. Every window with boxes calls it;
// later calls do nothing.
void watchInputMethod();

// True while `box` shows a syllable that the input method is still composing. Its cursor and
// selection are then left alone: moving them would make the input method commit.
bool isComposing(const QWidget *box);

// True while a full box waits for what the input method sends next before it moves on by itself
// (a short while at most). Once it is false, no box moves on without a new key or word.
bool advanceWaiting();

// Boxes for codes, digits and dates: the input method stays out, so that scanner and digit input
// arrive as typed whatever the keyboard's Hangul mode.
void turnOffInputMethod(QWidget *box);

// The automatic advance of a full box: `move(reason)` puts the focus in the next control, `next`
// (nullptr when the move leads to no box, as a save does).
// Text typed key by key moves on at once. Text that the input method committed waits for what the
// input method sends next: the key that committed the last syllable (Enter, Down) makes its own
// single move; nothing at all moves on after a short while; the first letter of a next syllable
// goes on to `next`. That syllable is shown in `next` while the full box keeps the focus, since a
// focus change would make the input method drop it (fcitx5) or commit it half typed; the syllables
// committed arrive in `next`, and once the typing pauses the focus follows them there, the cursor
// after them (a syllable still composed by then is taken as it stands). A key that the input
// method hands on meanwhile (Enter, Backspace, a digit) goes on from `next`. A `next` that takes no
// input method gets no syllable: they are refused there as any key it does not take, and
// Backspace takes back the full box's own last character. Without a `next` the composing syllable
// itself moves on with the focus. A box left or emptied meanwhile stays.
void advanceWhenFull(QLineEdit *box, QWidget *next, std::function<void(Qt::FocusReason)> move);
