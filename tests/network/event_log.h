#pragma once
// Records the events of the endpoints as short lines, in the order they came.
#include <QString>
#include <QStringList>
#include <QTest>

#include <vector>

#include "network/client_socket.h"
#include "network/server_socket.h"

// The error code an error handler leaves behind decides whether the endpoint
// reports the error as its own failure (which the window shows in its error
// box): each answer, with what the endpoint then reports for an error `code`.
struct ErrorAnswer {
    int answer; // 0 answers the error
    QStringList reported;
};

inline std::vector<ErrorAnswer> ErrorAnswers(int code)
{
    return {{0, {}}, {code, {QStringLiteral("%1 Asynchronous socket error %1").arg(code)}}};
}

struct EventLog {
    QStringList lines;
    // Every byte the read events took, in order.
    QByteArray received;
    // The error code the error handlers leave behind (0 answers the error).
    int answer = 0;
    // The failures the endpoint reported as its own, as "code text".
    QStringList reported;

    void Watch(TClientSocket& client)
    {
        client.OnConnect = [this, &client](QObject* sender, TCustomWinSocket* socket) {
            Add(sender, &client, QStringLiteral("connect %1 %2").arg(socket->PeerAddress(), Active(client.Active())));
        };
        client.OnDisconnect = [this, &client](QObject* sender, TCustomWinSocket* socket) {
            Add(sender, &client, QStringLiteral("disconnect %1").arg(socket->PeerAddress()));
        };
        client.OnRead = [this, &client](QObject* sender, TCustomWinSocket* socket) {
            received += socket->ReceiveAll();
            Add(sender, &client, QString());
        };
        client.OnError = [this, &client](QObject* sender, TCustomWinSocket*, TErrorEvent event, int& code) {
            Add(sender, &client, QStringLiteral("error %1 %2").arg(event).arg(code));
            code = answer;
        };
        client.OnEndpointError = [this](int code, const QString& text) { Report(code, text); };
    }

    void Watch(TServerSocket& server)
    {
        server.OnClientConnect = [this, &server](QObject* sender, TCustomWinSocket* socket) {
            Add(sender, &server,
                QStringLiteral("connect %1 count %2").arg(socket->PeerAddress()).arg(server.ConnectionCount()));
        };
        server.OnClientDisconnect = [this, &server](QObject* sender, TCustomWinSocket* socket) {
            Add(sender, &server,
                QStringLiteral("disconnect %1 count %2").arg(socket->PeerAddress()).arg(server.ConnectionCount()));
        };
        server.OnClientRead = [this, &server](QObject* sender, TCustomWinSocket* socket) {
            received += socket->ReceiveAll();
            Add(sender, &server, QString());
        };
        server.OnClientError = [this, &server](QObject* sender, TCustomWinSocket*, TErrorEvent event, int& code) {
            Add(sender, &server, QStringLiteral("error %1 %2").arg(event).arg(code));
            code = answer;
        };
        server.OnEndpointError = [this](int code, const QString& text) { Report(code, text); };
    }

    // Forgets the events and the reported failures so far.
    void Clear()
    {
        lines.clear();
        reported.clear();
    }

    // Waits until `count` events (reads not counted) have come.
    bool WaitFor(qsizetype count)
    {
        return QTest::qWaitFor([&] { return lines.size() >= count; }, 20000);
    }

private:
    void Report(int code, const QString& text) { reported << QStringLiteral("%1 %2").arg(code).arg(text); }

    static QString Active(bool active) { return active ? QStringLiteral("active") : QStringLiteral("inactive"); }

    void Add(QObject* sender, QObject* endpoint, const QString& line)
    {
        if (sender != endpoint)
            lines << QStringLiteral("wrong sender");
        if (!line.isEmpty())
            lines << line;
    }
};
