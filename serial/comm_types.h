#pragma once
// Enumerations and the exception of the serial port component TComm.

#include <cstdint>
#include <stdexcept>

enum class TByteSize : std::uint8_t { _5, _6, _7, _8 };
enum class TParity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class TStopBits : std::uint8_t { _1, _1_5, _2 };
enum class TDtrControl : std::uint8_t { DtrEnable, DtrDisable, DtrHandshake };
enum class TRtsControl : std::uint8_t { RtsEnable, RtsDisable, RtsHandshake, RtsTransmissionAvailable };

// Raised by TComm::OpenPort; carries only its message.
class ECommsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
