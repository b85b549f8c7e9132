#pragma once
#include <QString>

// Writes a settings file named RegInfo.INI into `directory`: the connection
// string as its first line, ended with CR LF as the operators' files are.
// Returns its path.
QString WriteSettings(const QString& directory, const QString& connectionString);
