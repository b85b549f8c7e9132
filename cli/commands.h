#pragma once
// The commands that need no window: tcpcom send, listen, bridge and help.
#include <QString>
#include <QStringList>

bool IsCommand(const QString& word);
// Runs `arguments` (the command's name first) on the process's standard
// input, output and error; the status to exit with.
int RunCommand(const QStringList& arguments);
