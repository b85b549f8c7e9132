#pragma once
#include <QByteArrayView>
#include <QString>

#include <optional>

// The longest first line the readers take, in bytes without its line end: a
// connection string is a few hundred. A file is never read much further.
inline constexpr qsizetype kLongestSettingsLine = qsizetype{64} * 1024;

// The first line of a settings file with these bytes: the text up to the first
// LF, with every CR dropped, ending early at a 0x1A byte. Blanks are kept. The
// bytes are taken as UTF-8, as QString::fromUtf8 does: a leading byte-order
// mark, as Windows editors write one, is dropped.
QString SettingsLine(QByteArrayView bytes);

// The first line of the file, as SettingsLine reads it. Returns nothing when the
// file cannot be opened or read, is not a regular file (a FIFO is never waited
// on) or its first line is longer than kLongestSettingsLine; a file that exists
// but gives no line is named with the reason in the log. The file is closed
// again before this returns.
std::optional<QString> ReadSettingsLine(const QString& fileName);

// The connection string of a settings file that the operator named, or why it
// gives none: the file is not a regular file or cannot be read, its first line
// is too long, or it is empty or is not text (control bytes, or bytes that are
// no UTF-8).
struct NamedSettings {
    std::optional<QString> line;
    QString problem; // when there is no line
};
NamedSettings ReadNamedSettings(const QString& fileName);

// What ReadNamedSettings makes of a first line it could read: the line, or why
// it is empty or not text.
NamedSettings CheckSettingsLine(const QString& line);
