#pragma once
#include <QString>

#include <stdexcept>

class QObject;

// A failure of a network endpoint; its message is the text the operator sees.
class ESocketError : public std::runtime_error {
public:
    explicit ESocketError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// "Asynchronous socket error <code>": an error event left unanswered.
QString AsyncSocketErrorText(int code);

// "Windows socket error: <system text> (<errno>), on API '<api>'": a TCP listener that failed.
QString ListenErrorText(int error, const char* api);

// "Socket Error # <code>\r\n<text>": a failure of the UDP endpoint.
QString UdpSocketErrorText(int code, const QString& text);

// The system's text for an errno value.
QString SystemErrorText(int error);

// Shows a failure that left an endpoint's event in the window's error box
// (the nearest widget among the endpoint's parents) and lets the program go on.
void ShowEndpointError(QObject* endpoint, const std::exception& error);
