#pragma once
// A stand-in for SQL Server in the tests. No SQL Server can run on this
// machine, so this small responder speaks just enough TDS on 127.0.0.1 for
// FreeTDS: it takes the pre-login (without encryption) and the login, answers
// the car park's count query with one row, and any other request with an empty
// result. FreeTDS sends the prepared count as a call of sp_prepexec with the
// statement's text as a parameter; a plain row and DONE satisfy it.
// Hung, it never answers the count query nor the cancel that follows it, as a
// server stuck on a lock or gone silent after the login does; connecting still
// works, so a count fails by its query time-out, not by the login time-out.
// It serves on a thread of its own with plain sockets, so it goes on serving
// while the thread that counts waits inside the driver.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

class TdsResponder {
public:
    // Listens on 127.0.0.1, on a port of its own; hung until told to answer.
    TdsResponder();
    // Closes every connection, which ends a count still waiting for an answer.
    ~TdsResponder();
    TdsResponder(const TdsResponder&) = delete;
    TdsResponder& operator=(const TdsResponder&) = delete;

    // The car park database here, as an OLE DB connection string.
    QString ConnectionString() const;
    // From now on the count query is answered with one row, dd = inside.
    void AnswerCount(int inside);
    // The logins it accepted and the count queries it received so far.
    int Logins() const;
    int CountQueries() const;

private:
    struct Client {
        int fd;
        QByteArray received; // bytes of packets not yet taken
        QByteArray message;  // the payload of the message so far
    };

    void Serve();
    // Takes the whole packets received so far and answers each message they
    // end; false when the bytes are no TDS.
    bool TakePackets(Client& client);
    void Answer(int fd, char type, const QByteArray& message);

    int listener_ = -1;
    int wake_ = -1; // an eventfd: a write ends Serve
    quint16 port_ = 0;
    std::atomic<int> inside_{0};
    std::atomic<bool> hung_{true};
    std::atomic<int> logins_{0};
    std::atomic<int> countQueries_{0};
    std::thread thread_;
};
