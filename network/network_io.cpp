#include "app/form1.h"

// Not built yet.
void TForm1::Button3Click(QObject*) {}
void TForm1::ClientSocket1Read(QObject*, TCustomWinSocket*) {}
void TForm1::ServerSocket1ClientRead(QObject*, TCustomWinSocket*) {}
