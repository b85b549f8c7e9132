/*
 * Turns Qt's socket errors into system numbers, the form that SocketErrorReason and the error
 * texts take.
 */
#include "network/socket_error_code.h"

#include <netdb.h>

#include <cerrno>

int SocketErrorCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;
    // A resolver number from netdb.h, not an errno, so strerror has no fitting text for it.
    case QAbstractSocket::HostNotFoundError: return HOST_NOT_FOUND;
    case QAbstractSocket::SocketAccessError: return EACCES;
    case QAbstractSocket::SocketResourceError: return EMFILE;
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;
    case QAbstractSocket::NetworkError: return ENETUNREACH;
    case QAbstractSocket::AddressInUseError: return EADDRINUSE;
    case QAbstractSocket::SocketAddressNotAvailableError: return EADDRNOTAVAIL;
    case QAbstractSocket::UnsupportedSocketOperationError: return EOPNOTSUPP;
    // Errors without a case, such as a failed TLS handshake, still get a nonzero code.
    default: return EIO;
    }
}
