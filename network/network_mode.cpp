#include "app/form1.h"

// Not built yet.
void TForm1::Button4Click(QObject*) {}
void TForm1::ComboBox2Change(QObject*) {}
void TForm1::FormClose(QObject*) {}
