#pragma once
#include <QString>

// In a few words of Chinese, why a connection failed, for the error code its
// error event reports (see SocketErrorCode); the system's own text for a
// code without words of ours.
QString SocketErrorReason(int code);
