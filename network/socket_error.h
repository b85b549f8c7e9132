#pragma once
#include <QString>

#include <functional>
#include <stdexcept>

// A failure of a network endpoint; its message is the text the operator sees,
// its code the error number it names (0 when it names none).
class ESocketError : public std::runtime_error {
public:
    explicit ESocketError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), code_(code)
    {
    }
    int Code() const { return code_; }

private:
    int code_;
};

// "Asynchronous socket error <code>": an error event left unanswered.
QString AsyncSocketErrorText(int code);

// "Windows socket error: <system text> (<errno>), on API '<api>'": a TCP listener that failed.
QString ListenErrorText(int error, const char* api);

// "Socket Error # <code>\r\n<text>": a failure of the UDP endpoint.
QString UdpSocketErrorText(int code, const QString& text);

// The system's text for an errno value.
QString SystemErrorText(int error);

// How an endpoint reports a failure that left one of its events (nothing
// raised it to a caller): the error's code (0 when it names none) and its text.
// The window shows it in its error box; the endpoint goes on.
using TEndpointErrorEvent = std::function<void(int Code, const QString& Text)>;

// Reports the failure through `handler`, or to the network log when no one
// handles it.
void ReportEndpointError(const TEndpointErrorEvent& handler, int code, const QString& text);
// The same for a raised error: an ESocketError's code, 0 for any other.
void ReportEndpointError(const TEndpointErrorEvent& handler, const std::exception& error);
