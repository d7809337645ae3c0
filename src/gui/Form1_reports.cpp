// Tab 1: the print button, which shows the print/export dialog beside the main window.
#include "Form1.h"

#include "Form4.h"

#include <QPushButton>

void Form1::ConnectReports()
{
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2Click);
}

void Form1::Command2Click()
{
    Form4 *dlg = PrintDialog();
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}
