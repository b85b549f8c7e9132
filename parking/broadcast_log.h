#pragma once
// The log categories of the space-count broadcast. Their lines never hold the
// connection string: it may hold a password.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBroadcast) // tcpcom.broadcast: the counts and what was sent
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)  // tcpcom.database: counts that failed, and the first good one after
