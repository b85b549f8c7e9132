#include "app/form1.h"

// Not built yet.
void TForm1::SendSpaceCount() {}
void TForm1::Button7Click(QObject*) {}
void TForm1::Timer1Timer(QObject*) {}
