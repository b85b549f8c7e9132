#include "cli/telnet_com_port.h"

#include <QCoreApplication>
#include <QTimer>
#include <QtEndian>

#include <sys/ioctl.h>
#include <termios.h>

#include <initializer_list>
#include <utility>

#include "cli/com_port_line.h"
#include "serial/comm.h"
#include "session/serial_session.h"

namespace {

// The COM-PORT-OPTION's commands as a client sends them; the server answers
// each with its code plus kServer.
enum : std::uint8_t {
    kSignature = 0,
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kFlowControlSuspend = 8,
    kFlowControlResume = 9,
    kSetLineStateMask = 10,
    kSetModemStateMask = 11,
    kPurgeData = 12,
    kServer = 100,
};

QByteArray Bytes(std::initializer_list<std::uint8_t> bytes)
{
    QByteArray out;
    for (const std::uint8_t b : bytes)
        out.append(static_cast<char>(b));
    return out;
}

} // namespace

TelnetComPort::TelnetComPort(SerialSession& serial, QObject* parent)
    : QObject(parent),
      serial_(serial),
      options_{{telnet::kBinary, {}}, {telnet::kSuppressGoAhead, {}}, {telnet::kComPort, {}}},
      modemPoll_(new QTimer(this))
{
    parser_.OnNegotiation = [this](std::uint8_t verb, std::uint8_t option) { Negotiate(verb, option); };
    parser_.OnSubnegotiation = [this](const QByteArray& parameters) { Subnegotiate(parameters); };
    modemPoll_->setInterval(kModemPollMs);
    connect(modemPoll_, &QTimer::timeout, this, [this] { PollModem(); });
}

void TelnetComPort::Greet()
{
    Ask(telnet::kWill, telnet::kBinary);
    Ask(telnet::kDo, telnet::kBinary);
    Ask(telnet::kWill, telnet::kSuppressGoAhead);
    Ask(telnet::kDo, telnet::kComPort);
}

QByteArray TelnetComPort::FromNetwork(QByteArrayView bytes) { return parser_.Feed(bytes); }

void TelnetComPort::FromPort(QByteArrayView bytes) { Send(ToNetwork(bytes)); }

QByteArray TelnetComPort::ToNetwork(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        out.append(c);
        if (static_cast<std::uint8_t>(c) == telnet::kIac)
            out.append(c);
    }
    return out;
}

void TelnetComPort::Send(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    if (suspended_) {
        if (held_.size() + bytes.size() <= kMaxHeld)
            held_ += bytes;
    } else if (Reply) {
        Reply(bytes);
    }
}

// Asks to turn an option on: our side (WILL) or the client's (DO).
void TelnetComPort::Ask(std::uint8_t verb, std::uint8_t option)
{
    Option& o = options_[option];
    (verb == telnet::kWill ? o.ours : o.client).asked = true;
    Send(Bytes({telnet::kIac, verb, option}));
}

// A request is answered once, and an answer to our own request is not
// answered again, so that the two sides never loop.
void TelnetComPort::Negotiate(std::uint8_t verb, std::uint8_t option)
{
    const bool clientSide = verb == telnet::kWill || verb == telnet::kWont;
    const bool on = verb == telnet::kWill || verb == telnet::kDo;
    const auto known = options_.find(option);
    if (known == options_.end()) {
        if (on) // refused; a refusal of what is off needs no answer
            Send(Bytes({telnet::kIac, clientSide ? telnet::kDont : telnet::kWont, option}));
        return;
    }
    Side& side = clientSide ? known->second.client : known->second.ours;
    const bool asked = std::exchange(side.asked, false);
    if (side.on == on)
        return;
    side.on = on;
    if (!asked) {
        const std::uint8_t answer =
            clientSide ? (on ? telnet::kDo : telnet::kDont) : (on ? telnet::kWill : telnet::kWont);
        Send(Bytes({telnet::kIac, answer, option}));
    }
    OptionChanged(option);
}

// Typically the client WILL use the COM-PORT-OPTION and the server DO; a
// client that asks the other way round is served as well, and one that does
// both is served once.
void TelnetComPort::OptionChanged(std::uint8_t option)
{
    if (option == telnet::kBinary)
        parser_.binary = options_[telnet::kBinary].client.on;
    const Option& comPort = options_[telnet::kComPort];
    const bool agreed = comPort.client.on || comPort.ours.on;
    if (option != telnet::kComPort || agreed == comPortAgreed_)
        return;
    comPortAgreed_ = agreed;
    if (agreed) {
        // The lines as they are now, so that the client knows them before any change.
        modem_ = ModemState(serial_.Port());
        SendModemState(modem_);
    }
    FollowModem();
}

void TelnetComPort::Subnegotiate(const QByteArray& parameters)
{
    if (parameters.size() < 2 || static_cast<std::uint8_t>(parameters[0]) != telnet::kComPort || !comPortAgreed_)
        return;
    const auto command = static_cast<std::uint8_t>(parameters[1]);
    const QByteArray value = parameters.mid(2);
    const std::uint8_t first = value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
    TComm& port = serial_.Port();
    switch (command) {
    case kSignature:
        if (value.isEmpty()) // a request for ours; a client's own is only for its logs
            Answer(command, ("TCP-COM " + QCoreApplication::applicationVersion()).trimmed().toUtf8());
        break;
    case kSetBaudRate: {
        if (value.size() != 4)
            break;
        if (const auto rate = qFromBigEndian<std::uint32_t>(value.constData()); rate != 0)
            port.SetBaudRate(rate);
        QByteArray inForce(4, '\0');
        qToBigEndian(LineInForce(port).rate, inForce.data());
        Answer(command, inForce);
        break;
    }
    case kSetDataSize:
        if (first >= 5 && first <= 8)
            port.SetByteSize(TByteSize(first - 5));
        Answer(command, Bytes({LineInForce(port).dataSize}));
        break;
    case kSetParity:
        if (first >= 1 && first <= 5) {
            port.SetParity(TParity(first - 1));
            port.ApplySettings();
        }
        Answer(command, Bytes({LineInForce(port).parity}));
        break;
    case kSetStopSize:
        if (first >= 1 && first <= 3)
            port.SetStopBits(first == 1 ? TStopBits::_1 : first == 2 ? TStopBits::_2 : TStopBits::_1_5);
        Answer(command, Bytes({LineInForce(port).stopSize}));
        break;
    case kSetControl:
        AnswerControl(first);
        break;
    case kNotifyLineState: // asked by the client: no line errors are reported here
        Answer(command, Bytes({0}));
        break;
    case kNotifyModemState:
        Answer(command, Bytes({ModemState(port)}));
        break;
    case kFlowControlSuspend:
        suspended_ = true;
        break;
    case kFlowControlResume:
        suspended_ = false;
        Send(std::exchange(held_, {}));
        break;
    case kSetLineStateMask:
        lineMask_ = first;
        Answer(command, Bytes({lineMask_}));
        break;
    case kSetModemStateMask:
        modemMask_ = first;
        Answer(command, Bytes({modemMask_}));
        FollowModem();
        break;
    case kPurgeData:
        Purge(first);
        break;
    default:
        break;
    }
}

void TelnetComPort::Answer(std::uint8_t command, const QByteArray& value)
{
    const auto answer = static_cast<std::uint8_t>(command + kServer);
    Send(Bytes({telnet::kIac, telnet::kSb, telnet::kComPort, answer}) + ToNetwork(value) +
         Bytes({telnet::kIac, telnet::kSe}));
}

// SET-CONTROL: flow control, BREAK, DTR and RTS; each answer is the state in
// force, also for a value that only asks for it.
void TelnetComPort::AnswerControl(std::uint8_t value)
{
    TComm& port = serial_.Port();
    switch (value) {
    case 1:
    case 2:
    case 3:
    case 14:
    case 15:
    case 16:
        SetFlow(port, value);
        break;
    case 5:
    case 6:
        if (port.Opened() && ::ioctl(port.Handle(), value == 5 ? TIOCSBRK : TIOCCBRK) == 0)
            breakOn_ = value == 5;
        break;
    case 8:
    case 9:
        port.SetDtrControl(value == 8 ? TDtrControl::DtrEnable : TDtrControl::DtrDisable);
        break;
    case 11:
    case 12:
        port.SetRtsControl(value == 11 ? TRtsControl::RtsEnable : TRtsControl::RtsDisable);
        break;
    default:
        break; // a question, or a flow control Linux does not have (DCD, DTR, DSR)
    }
    const ComPortLine line = LineInForce(port);
    std::uint8_t state = line.outboundFlow; // 0 to 3, 17 and 19
    if (value >= 4 && value <= 6)
        state = breakOn_ ? 5 : 6;
    else if (value >= 7 && value <= 9)
        state = LineRaised(port, TIOCM_DTR) ? 8 : 9;
    else if (value >= 10 && value <= 12)
        state = LineRaised(port, TIOCM_RTS) ? 11 : 12;
    else if ((value >= 13 && value <= 16) || value == 18)
        state = line.inboundFlow;
    Answer(kSetControl, Bytes({state}));
}

// 1 drops what the port received and the client has not had, 2 what waits to
// be sent on the line, 3 both.
void TelnetComPort::Purge(std::uint8_t value)
{
    static constexpr int queues[] = {TCIFLUSH, TCOFLUSH, TCIOFLUSH};
    if (value < 1 || value > 3)
        return;
    if (serial_.Port().Opened())
        tcflush(serial_.Port().Handle(), queues[value - 1]);
    Answer(kPurgeData, Bytes({value}));
}

void TelnetComPort::SendModemState(std::uint8_t state) { Answer(kNotifyModemState, Bytes({state})); }

// The lines are read while the option is agreed and the client wants to hear
// of some change; a notice carries the lines and their changes that the mask
// lets through, and only when that is not nothing.
void TelnetComPort::PollModem()
{
    const std::uint8_t now = ModemState(serial_.Port());
    if (now == modem_)
        return;
    const auto notice = static_cast<std::uint8_t>((now | ModemDeltas(modem_, now)) & modemMask_);
    modem_ = now;
    if (notice != 0)
        SendModemState(notice);
}

void TelnetComPort::FollowModem()
{
    if (comPortAgreed_ && modemMask_ != 0)
        modemPoll_->start();
    else
        modemPoll_->stop();
}
