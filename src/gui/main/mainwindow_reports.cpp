// Tab 1: the print button, which shows the print/export dialog beside the main window.
#include "gui/main/mainwindow.h"

#include "gui/print/printdialog.h"

#include <QPushButton>

void MainWindow::connectReports()
{
    connect(printDialogButton, &QPushButton::clicked, this, &MainWindow::openPrintDialog);
}

void MainWindow::openPrintDialog()
{
    PrintDialog *dlg = printDialog();
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}
