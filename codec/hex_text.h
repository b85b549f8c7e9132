#pragma once
#include <QByteArray>
#include <QString>

#include "codec/str_to_int.h"

// The bytes a text spells in hexadecimal. Tokens are separated by blanks,
// tabs, line breaks and commas; each is an even number of hexadecimal digits
// of either case, optionally after "0x" or "0X", and gives its bytes in order
// ("0102", "01 02" and "0x01,0x02" all give 0x01 0x02). A text of separators
// only gives no bytes. Any other token raises EConvertError
// "'<token>' 不是有效的十六进制数（第 <n> 项）", n counting from 1.
QByteArray BytesFromHexText(const QString& text);
