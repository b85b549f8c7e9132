#pragma once
// What the commands `send`, `listen` and `bridge` talk to, written the same
// way for all three:
//   tcp:HOST:PORT                      a TCP client
//   tcp-server:[ADDRESS:]PORT          a TCP server (every address by default)
//   udp:[ADDRESS:]PORT[,to=HOST:PORT]  a UDP endpoint, and where its sends go
//   serial:DEVICE[,RATE][,8N1][,flow=none|rtscts|xonxoff]
// An IPv6 address stands in brackets ("tcp:[::1]:7799"); port 0 lets the
// system choose a local port. DEVICE is a path, COMn or a name from the
// serial list.
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

struct Target {
    enum class Kind { TcpClient, TcpServer, Udp, Serial };
    Kind kind = Kind::TcpClient;
    QString host; // the client's peer; a server's or UDP's local address, empty for every address
    std::uint16_t port = 0;
    QString toHost; // UDP: where sends go, when given
    std::uint16_t toPort = 0;
    QString device; // serial
    std::uint32_t rate = 9600;
    int dataBits = 8;
    QString parity = QStringLiteral("none"); // none, odd, even, mark, space
    QString stopBits = QStringLiteral("1");  // 1, 1.5, 2
    QString flow = QStringLiteral("none");   // none, rtscts, xonxoff
};

// The target a text names; otherwise none, and `error` says what is wrong
// and the form expected.
std::optional<Target> ParseTarget(QStringView text, QString* error);
