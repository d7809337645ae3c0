// Tab 1: the save of the association's package to a removable drive.
#include "Form1.h"

void Form1::ConnectPackage() {}
void Form1::Command3Click() {}
void Form1::BuildPackage() {}
