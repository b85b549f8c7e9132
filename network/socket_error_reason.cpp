/*
 * Picks a short Chinese reason by code and falls back to strerror through SystemErrorText.
 */
#include "network/socket_error_reason.h"

#include <netdb.h>

#include <cerrno>

#include "network/socket_error.h"

QString SocketErrorReason(int code)
{
    switch (code) {
    case ECONNREFUSED: return QStringLiteral("连接被拒绝");
    case ETIMEDOUT: return QStringLiteral("超时");
    case ECONNRESET: return QStringLiteral("连接被对方重置");
    case HOST_NOT_FOUND: return QStringLiteral("找不到主机");
    case ENETUNREACH: return QStringLiteral("网络不可达");
    case EHOSTUNREACH: return QStringLiteral("主机不可达");
    case EACCES: return QStringLiteral("没有权限");
    case EMFILE: return QStringLiteral("打开的文件过多");
    case EADDRNOTAVAIL: return QStringLiteral("地址不可用");
    // EADDRINUSE, EOPNOTSUPP and EIO, which SocketErrorCode can return, end here, as does any
    // other unlisted number.
    default: return SystemErrorText(code);
    }
}
