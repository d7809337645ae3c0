/*
 * Builds the entry dialog with the main window as its parent, which therefore owns and deletes it.
 */
#include "Form3.h"

#include "Form1.h"

Form3::Form3(Form1 *main) : QDialog(main)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("약품선택사항 입력"));
}
