#pragma once
#include <QByteArrayView>
#include <QString>

#include <optional>

// The first line of a settings file with these bytes: the text up to the first
// LF, with every CR dropped, ending early at a 0x1A byte. Blanks are kept; a
// byte-order mark is not recognised and stays part of the text. The bytes are
// taken as UTF-8 (as QString::fromUtf8 does, except that a byte-order mark is
// kept).
QString SettingsLine(QByteArrayView bytes);

// The first line of the file, as SettingsLine reads it. Returns nothing when the
// file cannot be opened or read; the file is closed again before this returns.
std::optional<QString> ReadSettingsLine(const QString& fileName);

// The connection string of a settings file that the operator named, or why it
// gives none: the file is a directory or cannot be read, or its first line is
// empty or is not text (control bytes, or bytes that are no UTF-8).
struct NamedSettings {
    std::optional<QString> line;
    QString problem; // when there is no line
};
NamedSettings ReadNamedSettings(const QString& fileName);

// What ReadNamedSettings makes of a first line it could read: the line, or why
// it is empty or not text.
NamedSettings CheckSettingsLine(const QString& line);
