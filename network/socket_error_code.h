#pragma once
#include <QAbstractSocket>

// The system error number an error event reports for a socket failure.
int SocketErrorCode(QAbstractSocket::SocketError error);
