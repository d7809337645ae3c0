// Tab 0: the pharmacy's details.
#include "Form1.h"

void Form1::ConnectPharmacy() {}
bool Form1::PharmacyEvent(QObject *, QEvent *) { return false; }
void Form1::LoadPharmInfo() {}
void Form1::SavePharmInfo() {}
