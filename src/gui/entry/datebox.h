#pragma once
// A masked date box "####-##-##": eight digit places with "_" shown in every place not yet typed
// and the two hyphens fixed. Its text is always the 10 characters that the box shows, prompts
// included: "____-__-__" untouched, "2002-07-__" partly typed.
#include <QLineEdit>

class DateBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateBox(QWidget *parent = nullptr);

    // The 10-character text with its prompts.
    QString maskedText() const;
    // Shows a text given in the same form; "_" places stay untyped. An empty text clears the box.
    void setMaskedText(const QString &text);
};
