/*
 * Gives the declared logging category its single definition and name string.
 */
#include "network/network_log.h"

Q_LOGGING_CATEGORY(lcNetwork, "tcpcom.network")
