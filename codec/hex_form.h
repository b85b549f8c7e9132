#pragma once
#include <QByteArrayView>
#include <QString>

// The hex form of bytes: two upper-case hexadecimal digits and one blank per
// byte, e.g. 0x41 0x0D 0x00 0xFF -> "41 0D 00 FF ".
QString HexForm(QByteArrayView bytes);
