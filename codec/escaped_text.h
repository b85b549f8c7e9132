#pragma once
#include <QByteArray>
#include <QString>
#include <QStringView>

#include "codec/cp936_codec.h"
#include "codec/str_to_int.h"

// The bytes of a text with escapes: "\r", "\n" and "\t" stand for CR, LF and
// TAB, "\xNN" (two hexadecimal digits of either case) for the byte NN, and
// "\\" for one backslash. The text between them goes out as `encode` writes
// it: by default in code page 936, a line break as CR LF. Any other backslash ("\q",
// "\x4" without its second digit, a backslash at the end) raises EConvertError
// "'<escape>' 不是有效的转义（第 <n> 个字符）", n counting the text's characters
// from 1.
QByteArray BytesFromEscapedText(const QString& text, QByteArray (*encode)(QStringView) = EncodeCp936);
