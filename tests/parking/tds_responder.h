#pragma once
// A stand-in for SQL Server in the tests. No SQL Server can run on this
// machine, so this small responder speaks just enough TDS on 127.0.0.1 for
// FreeTDS: it takes the pre-login (without encryption) and the login, answers
// the car park's count query with one row, and any other request with an empty
// result. FreeTDS sends the prepared count as a call of sp_prepexec with the
// statement's text as a parameter; a plain row and DONE satisfy it.
// Hung, it leaves the count query, or every request after the login, and the
// cancel that follows unanswered, as a server stuck on a lock or gone silent
// after the login does; the login itself is still answered, so a count fails
// by a statement's time-out, not by the login time-out.
// It serves on a thread of its own with plain sockets, so it goes on serving
// while the thread that counts waits inside the driver.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

class TdsResponder {
public:
    // What a hung responder leaves unanswered.
    enum class Silence {
        CountQuery, // the count query and the cancel of it
        AfterLogin, // every request after the login, and every cancel
    };

    // Listens on 127.0.0.1, on a port of its own; hung until told to answer.
    explicit TdsResponder(Silence silence);
    // Closes every connection, which ends a count still waiting for an answer.
    ~TdsResponder();
    TdsResponder(const TdsResponder&) = delete;
    TdsResponder& operator=(const TdsResponder&) = delete;

    // The car park database here, as an OLE DB connection string.
    QString ConnectionString() const;
    // From now on every request is answered, the count query with one row,
    // dd = inside.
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

    const Silence silence_;
    int listener_ = -1;
    int wake_ = -1; // an eventfd: a write ends Serve
    quint16 port_ = 0;
    std::atomic<int> inside_{0};
    std::atomic<bool> hung_{true};
    std::atomic<int> logins_{0};
    std::atomic<int> countQueries_{0};
    std::thread thread_;
};
