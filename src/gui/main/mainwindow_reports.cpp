// Tab 1: the print button, which shows the print/export dialog beside the main window.
#include "gui/main/mainwindow.h"

#include "gui/print/printdialog.h"

#include <QPushButton>

void MainWindow::ConnectReports()
{
    connect(Command2, &QPushButton::clicked, this, &MainWindow::Command2Click);
}

void MainWindow::Command2Click()
{
    PrintDialog *dlg = printDialog();
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}
