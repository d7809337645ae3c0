#pragma once
// The entry dialog: the only place where an entry is made or changed.
#include <QDialog>

class Form1;

class Form3 : public QDialog
{
    Q_OBJECT
public:
    explicit Form3(Form1 *main);

    // True: the next activation is an opening and loads the controls.
    bool FirstState = true;
};
