#pragma once
// A guidance display for the tests of the running program: a QTcpSocket on
// 127.0.0.1 that the test's event loop serves.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

// A display connected to 127.0.0.1:port (or to ::1), or not connected when
// nothing listens there.
std::unique_ptr<QTcpSocket> ConnectDisplay(quint16 port, const QHostAddress& host = QHostAddress::LocalHost);

// Waits at most timeoutMs for `size` bytes and reads them; returns fewer when
// they did not come in time.
QByteArray ReadBytes(QTcpSocket& display, qsizetype size, int timeoutMs);
