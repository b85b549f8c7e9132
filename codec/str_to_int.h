#pragma once
#include <QString>

#include <cstdint>
#include <stdexcept>

// A text that is not a whole number in the signed 32-bit range.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a decimal signed 32-bit integer (leading blanks and a sign allowed);
// throws EConvertError "'<text>' is not a valid integer value" otherwise.
int32_t StrToInt(const QString& text);

// A port text: converted as above, only its low 16 bits are used.
uint16_t PortFromText(const QString& text);
