#include "network/socket_error.h"

#include <QObject>
#include <QWidget>

#include <cstring>

#include "app/handler_guard.h"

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
    return QStringLiteral("Socket Error # %1\r\n%2").arg(code).arg(text);
}

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

void ShowEndpointError(QObject* endpoint, const std::exception& error)
{
    QObject* owner = endpoint;
    while (owner && !owner->isWidgetType())
        owner = owner->parent();
    ShowHandlerError(static_cast<QWidget*>(owner), error);
}
