#pragma once
// The Telnet byte stream as a peer sends it, taken apart: the data bytes, the
// option negotiations (WILL, WONT, DO, DONT) and the subnegotiations. A
// command may be cut across reads anywhere; the parser keeps its place.
#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>

namespace telnet {

// Telnet's command bytes and the options this program knows.
enum : std::uint8_t {
    kSe = 240,
    kSb = 250,
    kWill = 251,
    kWont = 252,
    kDo = 253,
    kDont = 254,
    kIac = 255,
};
enum : std::uint8_t {
    kBinary = 0,
    kSuppressGoAhead = 3,
    kComPort = 44,
};

} // namespace telnet

class TelnetParser {
public:
    // Takes the peer's bytes as they come and gives the data bytes among
    // them: IAC IAC is one 0xFF; out of binary mode, the NUL that follows a
    // CR is dropped. Commands go to the handlers below as they complete.
    QByteArray Feed(QByteArrayView bytes);

    // The peer sends binary data (it agreed to WILL BINARY): a NUL after a CR
    // is data.
    bool binary = false;

    // WILL, WONT, DO or DONT, and the option.
    std::function<void(std::uint8_t verb, std::uint8_t option)> OnNegotiation;
    // What stood between IAC SB and IAC SE, IAC IAC made one 0xFF: the
    // option, then its parameters.
    std::function<void(const QByteArray& parameters)> OnSubnegotiation;

    // A longer subnegotiation is cut to this many bytes.
    static constexpr qsizetype kMaxSubnegotiation = 256;

private:
    enum class State : std::uint8_t { Data, DataAfterCr, Command, Option, Sub, SubCommand };

    void Command(std::uint8_t byte);

    State state_ = State::Data;
    std::uint8_t verb_ = 0; // the WILL, WONT, DO or DONT whose option comes next
    QByteArray sub_;
};
