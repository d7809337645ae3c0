#include "gui/entry/datebox.h"

#include "core/entries/entryvalues.h"
#include "gui/inputmethod.h"

DateBox::DateBox(QWidget *parent) : QLineEdit(parent)
{
    // "0": a digit place that may stay blank; ";_": the prompt of a blank place.
    setInputMask(QStringLiteral("0000-00-00;_"));
    setMaxLength(10);
    setInputMethodHints(Qt::ImhDigitsOnly);
    // Digits as typed, whatever the keyboard's Hangul mode.
    turnOffInputMethod(this);
}

QString DateBox::maskedText() const
{
    // text() leaves the blanks out; what the box shows keeps every place.
    return displayText();
}

void DateBox::setMaskedText(const QString &text)
{
    setText(dateMaskText(text));
}
