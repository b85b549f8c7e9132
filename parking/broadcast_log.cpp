/*
 * Defines both categories once; logging rules select them by these strings.
 */
#include "parking/broadcast_log.h"

Q_LOGGING_CATEGORY(lcBroadcast, "tcpcom.broadcast")
Q_LOGGING_CATEGORY(lcDatabase, "tcpcom.database")
