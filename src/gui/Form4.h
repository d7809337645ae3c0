#pragma once
// The print/export dialog, shown beside the main window without being modal.
#include <QDialog>

class Form1;

class Form4 : public QDialog
{
    Q_OBJECT
public:
    explicit Form4(Form1 *main);
};
