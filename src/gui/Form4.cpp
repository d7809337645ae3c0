/*
 * Builds the print dialog as a child of the main window, which owns it.
 */
#include "Form4.h"

#include "Form1.h"

Form4::Form4(Form1 *main) : QDialog(main)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("재고의약품 인쇄"));
}
