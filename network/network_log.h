#pragma once
// The log category of the TCP server: listening, and the displays that come and go.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNetwork) // tcpcom.network
