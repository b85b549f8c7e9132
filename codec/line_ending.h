#pragma once
// What a send appends to the send box's bytes: nothing (the default), CR, LF
// or CR LF.
#include <QByteArray>
#include <QString>

enum class LineEnding { None, Cr, Lf, CrLf };

// Every ending, in the order the window offers them.
inline constexpr LineEnding kLineEndings[] = {LineEnding::None, LineEnding::Cr, LineEnding::Lf, LineEnding::CrLf};

QByteArray LineEndingBytes(LineEnding ending);
// As tcpcom.conf writes it: "none", "cr", "lf", "crlf".
QString LineEndingKey(LineEnding ending);
// The ending a key names (case and blanks around it do not matter); None for
// anything else.
LineEnding LineEndingFromKey(const QString& key);
// As the window shows it: "不加行尾", "加 CR", "加 LF", "加 CR LF".
QString LineEndingCaption(LineEnding ending);
