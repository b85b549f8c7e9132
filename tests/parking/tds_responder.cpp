/*
 * Plays the server's side of a login and a count over loopback sockets, all on one thread. Serve
 * polls the sockets and collects bytes per connection, TakePackets cuts them into packets and
 * joins these into messages, and Answer picks the reply, built as tokens inside a single packet.
 * The test's thread steers Answer and reads its counters through atomics. The port is bound before
 * the thread starts, and the thread has ended before the descriptors it polls are closed.
 */
#include "tests/parking/tds_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <system_error>
#include <vector>

#include "parking/car_park_queries.h"

namespace {

// Message types of the packet header.
constexpr char kSqlBatch = 0x01;
constexpr char kRpc = 0x03;
constexpr char kReply = 0x04;
constexpr char kAttention = 0x06;
constexpr char kLogin7 = 0x10;
constexpr char kPrelogin = 0x12;
constexpr int kHeaderSize = 8;

// Status bits of the DONE token.
constexpr quint16 kDoneCount = 0x10;
constexpr quint16 kDoneAttention = 0x20;
constexpr quint16 kSelect = 0xC1; // the command a DONE reports

void Append16(QByteArray& bytes, quint16 value)
{
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}

void Append32(QByteArray& bytes, quint32 value)
{
    Append16(bytes, quint16(value & 0xFFFF));
    Append16(bytes, quint16(value >> 16));
}

// UCS-2 in little-endian order, as TDS carries text.
QByteArray Ucs2(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text)
        Append16(bytes, c.unicode());
    return bytes;
}

// Text preceded by its length in characters in one byte.
QByteArray ShortText(const QString& text)
{
    // The length byte counts characters, not bytes, so 255 is the limit: "dd" becomes 02 64 00 64
    // 00.
    return char(text.size()) + Ucs2(text);
}

QByteArray Done(quint16 status, quint16 command, quint32 rows)
{
    QByteArray token(1, char(0xFD));
    Append16(token, status);
    Append16(token, command);
    Append32(token, rows); // the row count has 64 bits
    Append32(token, 0);
    return token;
}

// A reply message in one packet.
QByteArray Reply(const QByteArray& payload)
{
    // The length includes the header and, unlike the token fields, goes high byte first: a lone
    // DONE of 13 bytes gives 21, sent as 00 15.
    const int length = kHeaderSize + int(payload.size());
    QByteArray packet;
    packet.append(kReply).append(char(0x01)); // the last packet of its message
    packet.append(char(length >> 8)).append(char(length & 0xFF));
    packet.append(char(0)).append(char(0)).append(char(1)).append(char(0)); // process, packet number, window
    return packet + payload;
}

// Version 16.0.2000 of the server, and no encryption: two options, each with
// where its value stands (after the 11 bytes of the list) and its length.
QByteArray PreloginReply()
{
    QByteArray options;
    // Each option takes 5 bytes, so two and the end mark 0xFF make 11; the 6 version bytes start
    // there, the encryption byte at 11 + 6 = 17.
    options.append(char(0x00)).append(char(0)).append(char(11)).append(char(0)).append(char(6));
    options.append(char(0x01)).append(char(0)).append(char(17)).append(char(0)).append(char(1));
    options.append(char(0xFF));
    options.append(char(16)).append(char(0)).append(char(0x07)).append(char(0xD0)).append(char(0)).append(char(0));
    options.append(char(0x02)); // encryption not supported
    return Reply(options);
}

QByteArray LoginReply()
{
    QByteArray body;
    body.append(char(1));                                                         // Transact-SQL
    body.append(char(0x74)).append(char(0)).append(char(0)).append(char(0x04)); // TDS 7.4
    body.append(ShortText(QStringLiteral("Microsoft SQL Server")));
    body.append(char(16)).append(char(0)).append(char(0x07)).append(char(0xD0));
    QByteArray ack(1, char(0xAD));
    // Counts only what follows the length field: 1 + 4 + 41 + 4 = 50 bytes, the name's 20
    // characters taking 41 with their length byte.
    Append16(ack, quint16(body.size()));
    return Reply(ack + body + Done(0, 0, 0));
}

// One row with one int column, dd.
QByteArray CountReply(int inside)
{
    QByteArray tokens(1, char(0x81)); // column descriptions
    Append16(tokens, 1);
    Append32(tokens, 0); // user type
    Append16(tokens, 0); // flags: not nullable
    tokens.append(char(0x38)); // int of 4 bytes
    tokens.append(ShortText(QStringLiteral("dd")));
    tokens.append(char(0xD1)); // a row
    Append32(tokens, quint32(inside));
    return Reply(tokens + Done(kDoneCount, kSelect, 1));
}

void SendAll(int fd, const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE that would
        // end the test program; a short send resumes where it stopped.
        const ssize_t n = send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the client is gone; its next read closes it
        sent += n;
    }
}

} // namespace

TdsResponder::TdsResponder(Silence silence)
    : silence_(silence)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wake_ = eventfd(0, EFD_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Bound with port 0, so the kernel picks a free port and getsockname reads it back; test
    // programs running at once do not collide.
    if (listener_ < 0 || wake_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0
        || listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::system_error(errno, std::generic_category(), "TDS responder");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

TdsResponder::~TdsResponder()
{
    const std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) != sizeof one)
        std::terminate(); // the thread would never end
    // Serve closes the clients' sockets on its way out; the two descriptors below may go only once
    // it has stopped polling.
    thread_.join();
    close(listener_);
    close(wake_);
}

QString TdsResponder::ConnectionString() const
{
    return QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=qelvo_Auto;"
                          "User ID=sa;Password=x")
        .arg(port_);
}

void TdsResponder::AnswerCount(int inside)
{
    // Set before hung_ is cleared, so a serving thread that finds it cleared also finds the new
    // figure.
    inside_ = inside;
    hung_ = false;
}

int TdsResponder::Logins() const
{
    return logins_;
}

int TdsResponder::CountQueries() const
{
    return countQueries_;
}

void TdsResponder::Answer(int fd, char type, const QByteArray& message)
{
    // Encoded as on the wire, so one byte search finds it in a batch and in a call's parameter.
    static const QByteArray countQuery = Ucs2(kCountQuery);
    switch (type) {
    case kPrelogin:
        return SendAll(fd, PreloginReply());
    case kLogin7:
        ++logins_;
        return SendAll(fd, LoginReply());
    case kSqlBatch:
    case kRpc: { // the statement's text is in the message either way
        const bool count = message.contains(countQuery);
        // Counted before the silence is applied, so a query left unanswered still shows in
        // CountQueries().
        countQueries_ += count;
        // Under CountQuery the driver's other statements still get an empty DONE, so only the
        // count hangs; AfterLogin drops them too.
        if (hung_ && (count || silence_ == Silence::AfterLogin))
            return;
        return SendAll(fd, count ? CountReply(inside_) : Reply(Done(0, 0, 0)));
    }
    case kAttention:
        if (!hung_)
            SendAll(fd, Reply(Done(kDoneAttention, 0, 0)));
        return;
    }
}

bool TdsResponder::TakePackets(Client& client)
{
    while (client.received.size() >= kHeaderSize) {
        // Read through quint8 because plain char may be signed: a byte of 0x90 would otherwise
        // count as -112.
        const int length = (quint8(client.received[2]) << 8) | quint8(client.received[3]);
        // No packet is shorter than its header; a length of 0 would remove nothing below and loop
        // without end.
        if (length < kHeaderSize)
            return false;
        if (client.received.size() < length)
            return true;
        client.message.append(client.received.mid(kHeaderSize, length - kHeaderSize));
        const char type = client.received[0];
        const bool last = client.received[1] & 0x01;
        client.received.remove(0, length);
        // A long message spans several packets; with their payloads joined first, a query text cut
        // by a packet boundary is still found.
        if (last) {
            Answer(client.fd, type, client.message);
            client.message.clear();
        }
    }
    return true;
}

void TdsResponder::Serve()
{
    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> watched{{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Client& client : clients)
            watched.push_back({client.fd, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            break;
        if (watched[0].revents)
            break;
        if (watched[1].revents & POLLIN) {
            // The new client goes to the end of clients and is polled from the next round on, so
            // this round's indices still match.
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients.push_back({fd, {}, {}});
        }
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (!watched[i].revents)
                continue;
            Client& client = clients[i - 2];
            char buffer[65536];
            const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0)
                client.received.append(buffer, n);
            // 0 bytes mean the peer closed its side. The entry is only marked here: erasing it now
            // would shift later clients away from their watched slots.
            if (n <= 0 || !TakePackets(client)) {
                close(client.fd);
                client.fd = -1;
            }
        }
        std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
    }
    for (const Client& client : clients)
        close(client.fd);
}
