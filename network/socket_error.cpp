/*
 * Builds the error texts and reports failures that reach no caller. The exception overload of
 * ReportEndpointError extracts code and text, then leaves the choice between handler and log to
 * the other overload.
 */
#include "network/socket_error.h"

#include <cstring>

#include "network/network_log.h"

QString AsyncSocketErrorText(int code) { return QStringLiteral("Asynchronous socket error %1").arg(code); }

QString ListenErrorText(int error, const char* api)
{
    return QStringLiteral("Windows socket error: %1 (%2), on API '%3'")
        .arg(SystemErrorText(error))
        .arg(error)
        .arg(QString::fromLatin1(api));
}

QString UdpSocketErrorText(int code, const QString& text)
{
    // The text goes in last, so a "%1" inside it stays as it is.
    return QStringLiteral("Socket Error # %1\r\n%2").arg(code).arg(text);
}

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void ReportEndpointError(const TEndpointErrorEvent& handler, int code, const QString& text)
{
    if (handler)
        handler(code, text);
    else
        qCWarning(lcNetwork).noquote() << "endpoint error:" << text.simplified();
}

void ReportEndpointError(const TEndpointErrorEvent& handler, const std::exception& error)
{
    // The pointer cast gives null for other exceptions instead of throwing, hence code 0.
    const auto* socketError = dynamic_cast<const ESocketError*>(&error);
    ReportEndpointError(handler, socketError ? socketError->Code() : 0, QString::fromUtf8(error.what()));
}
