/*
 * Takes a Telnet stream apart with a state machine whose place is kept between calls. Feed gathers
 * the data bytes and gives the byte after an IAC to Command, which picks the next state. Handlers
 * run in the middle of this walk, so when one changes `binary`, the rest of the same read already
 * follows it.
 */
#include "cli/telnet_parser.h"

QByteArray TelnetParser::Feed(QByteArrayView bytes)
{
    QByteArray data;
    data.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (state_) {
        case State::Data:
        case State::DataAfterCr:
            if (byte == telnet::kIac) {
                state_ = State::Command;
            } else if (state_ == State::DataAfterCr && byte == 0) {
                state_ = State::Data;
            } else {
                data.append(c);
                // Out of binary mode 0D 00 41 comes out as 0D 41, while the LF of a CR LF is kept.
                state_ = !binary && c == '\r' ? State::DataAfterCr : State::Data;
            }
            break;
        case State::Command:
            if (byte == telnet::kIac) {
                data.append(c);
                state_ = State::Data;
            } else {
                Command(byte);
            }
            break;
        case State::Option:
            state_ = State::Data;
            if (OnNegotiation)
                OnNegotiation(verb_, byte);
            break;
        case State::Sub:
            if (byte == telnet::kIac)
                state_ = State::SubCommand;
            else if (sub_.size() < kMaxSubnegotiation)
                sub_.append(c);
            break;
        case State::SubCommand:
            if (byte == telnet::kIac) {
                // Bytes past the limit are dropped but the states still advance, so the closing
                // IAC SE is found and the shortened content delivered.
                if (sub_.size() < kMaxSubnegotiation)
                    sub_.append(c);
                state_ = State::Sub;
            } else if (byte == telnet::kSe) {
                state_ = State::Data;
                if (OnSubnegotiation)
                    OnSubnegotiation(sub_);
            } else {
                // A command without the IAC SE: the subnegotiation is lost.
                Command(byte);
            }
            break;
        }
    }
    return data;
}

// The byte after an IAC, other than a second IAC.
void TelnetParser::Command(std::uint8_t byte)
{
    if (byte >= telnet::kWill && byte <= telnet::kDont) {
        verb_ = byte;
        state_ = State::Option;
    } else if (byte == telnet::kSb) {
        sub_.clear();
        state_ = State::Sub;
    } else {
        state_ = State::Data; // NOP, GA, BRK, AYT and the like carry nothing for the port
    }
}
