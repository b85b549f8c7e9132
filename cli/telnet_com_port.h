#pragma once
// One network client of a serial port shared over Telnet with the
// COM-PORT-OPTION (RFC 2217): the client sets the port's rate, frame, flow
// control and DTR and RTS, reads its modem lines and purges its queues; data
// passes both ways with Telnet's IAC bytes escaped, so binary data arrives as
// it was sent. No socket here: the owner passes the client's bytes in and
// sends what Reply gives.
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

#include "cli/telnet_parser.h"

class QTimer;
class SerialSession;

class TelnetComPort : public QObject {
public:
    explicit TelnetComPort(SerialSession& serial, QObject* parent = nullptr);

    // What the server says to a client that has just connected: it offers
    // binary data both ways and asks the client to use the COM-PORT-OPTION.
    void Greet();
    // Takes the client's bytes as they come and gives the data among them for
    // the port; negotiations and port commands are answered through Reply.
    QByteArray FromNetwork(QByteArrayView bytes);
    // The port's bytes for the client, through Reply; held while the client
    // has suspended the flow (up to kMaxHeld bytes, later ones are lost).
    void FromPort(QByteArrayView bytes);
    // Bytes as Telnet carries them: each 0xFF doubled.
    static QByteArray ToNetwork(QByteArrayView bytes);

    // Telnet bytes for this client, in order.
    std::function<void(QByteArray bytes)> Reply;

    // While the client wants to hear of modem line changes, the lines are
    // read this often.
    static constexpr int kModemPollMs = 200;
    static constexpr qsizetype kMaxHeld = 1 << 20;

private:
    struct Side {
        bool on = false;
        bool asked = false; // we asked for the change and await the answer
    };
    struct Option {
        Side ours;   // we WILL
        Side client; // the client WILL
    };

    void Send(const QByteArray& bytes);
    void Ask(std::uint8_t verb, std::uint8_t option);
    void Negotiate(std::uint8_t verb, std::uint8_t option);
    void OptionChanged(std::uint8_t option);
    void Subnegotiate(const QByteArray& parameters);
    void Answer(std::uint8_t command, const QByteArray& value);
    void AnswerControl(std::uint8_t value);
    void Purge(std::uint8_t value);
    void SendModemState(std::uint8_t state);
    void PollModem();
    void FollowModem();

    SerialSession& serial_;
    TelnetParser parser_;
    std::map<std::uint8_t, Option> options_; // the options this server knows
    bool comPortAgreed_ = false;             // one side or the other has it on
    QTimer* modemPoll_;
    std::uint8_t modemMask_ = 255; // RFC 2217's default: every modem line change
    std::uint8_t lineMask_ = 0;    // its default: no line state notices
    std::uint8_t modem_ = 0;       // the modem lines last read
    bool breakOn_ = false;
    bool suspended_ = false; // the client asked for no data until it resumes
    QByteArray held_;
};
