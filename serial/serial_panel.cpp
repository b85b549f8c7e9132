#include "app/form1.h"

// Not built yet.
void TForm1::Button1Click(QObject*) {}
void TForm1::Button2Click(QObject*) {}
