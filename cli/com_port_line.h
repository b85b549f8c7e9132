#pragma once
// The serial line in the numbers of Telnet's COM-PORT-OPTION (RFC 2217): what
// the port has in force, read back from the device, and the flow control a
// client chooses, put on the port.
#include <cstdint>

class TComm;

struct ComPortLine {
    std::uint32_t rate = 0;
    std::uint8_t dataSize = 8;     // 5 to 8
    std::uint8_t parity = 1;       // 1 none, 2 odd, 3 even, 4 mark, 5 space
    std::uint8_t stopSize = 1;     // 1, 2, or 3 for one and a half
    std::uint8_t outboundFlow = 1; // 1 none, 2 XON/XOFF, 3 hardware
    std::uint8_t inboundFlow = 14; // 14 none, 15 XON/XOFF, 16 hardware
};

// What the open device has in force; a closed port's settings as they would be.
ComPortLine LineInForce(const TComm& port);

// A flow control value of SET-CONTROL put on the port: 1 to 3 set both
// directions, 14 to 16 the inbound one. Linux has one flag for hardware flow
// both ways, so hardware flow one way is hardware flow both ways.
void SetFlow(TComm& port, std::uint8_t value);

// The modem lines as NOTIFY-MODEMSTATE's upper bits (carrier detect 0x80, ring
// 0x40, DSR 0x20, CTS 0x10); none when the device cannot tell (a
// pseudo-terminal) or the port is closed.
std::uint8_t ModemState(const TComm& port);
// NOTIFY-MODEMSTATE's lower bits: which lines changed between two states
// (CD 0x08, a ring that ended 0x04, DSR 0x02, CTS 0x01).
std::uint8_t ModemDeltas(std::uint8_t before, std::uint8_t now);

// Whether the port holds DTR or RTS (TIOCM_DTR, TIOCM_RTS) up; where the
// device cannot tell (a pseudo-terminal), as the port's settings have it.
bool LineRaised(const TComm& port, int line);
