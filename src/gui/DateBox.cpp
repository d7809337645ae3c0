#include "DateBox.h"

DateBox::DateBox(QWidget *parent) : QLineEdit(parent)
{
    // "0": a digit place that may stay blank; ";_": the prompt of a blank place.
    setInputMask(QStringLiteral("0000-00-00;_"));
    setMaxLength(10);
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
}

QString DateBox::maskedText() const
{
    // text() leaves the blanks out; what the box shows keeps every place.
    return displayText();
}

void DateBox::setMaskedText(const QString &text)
{
    // Place the digits one position at a time so that a prompt in the middle stays a prompt.
    static const int places[] = {0, 1, 2, 3, 5, 6, 8, 9};
    QString filled = QStringLiteral("____-__-__");
    for (int p : places) {
        if (p < text.size() && text.at(p).isDigit() && text.at(p).unicode() < 128)
            filled[p] = text.at(p);
    }
    setText(filled);
}
