#pragma once
// tcpcom bridge A B: joins two targets and passes bytes both ways, for
// example a serial port to a TCP server, or a TCP server to a TCP client to
// sit between a display and its controller. --duration S ends it. Status: 0,
// 1 a target could not be opened, 2 a usage error.
#include <QIODevice>
#include <QStringList>

// `arguments` are those after "bridge".
int RunBridge(const QStringList& arguments, QIODevice& output, QIODevice& errors);
