// Tab 1: the drug search and master pick, new entry, modify, delete and delete all.
#include "Form1.h"

void Form1::ConnectSearch() {}
bool Form1::SearchEvent(QObject *, QEvent *) { return false; }
void Form1::Command1Click() {}
void Form1::Command8Click() {}
void Form1::Command4Click() {}
void Form1::Command5Click() {}
