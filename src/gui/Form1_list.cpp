// Tab 1: the entry list, its sort order, the totals strip and the return-group filter.
#include "Form1.h"

void Form1::ConnectList() {}
bool Form1::ListEvent(QObject *, QEvent *) { return false; }
void Form1::RefreshTotals() {}
void Form1::Option2Click(int) {}
void Form1::Option1Click(int) {}
void Form1::ChooseOption1(int) {}
void Form1::Command7Click() {}
