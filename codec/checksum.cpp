/*
 * Computes the check bytes for a run of bytes and maps checksums to names and back. ChecksumBytes
 * picks the algorithm and settles the byte order of its result. Both name lookups read kNames, so
 * a new checksum needs a row there as well as a case in the switch.
 */
#include "codec/checksum.h"

#include <cstdint>
#include <utility>

namespace {

// A reflected CRC, bit by bit: the sends it serves are short.
std::uint32_t ReflectedCrc(QByteArrayView bytes, std::uint32_t reflectedPoly, std::uint32_t init)
{
    // Works from the low bit up. The register is as wide as the polynomial and start value given,
    // so one loop serves both 16 and 32 bits.
    std::uint32_t crc = init;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ reflectedPoly : crc >> 1;
    }
    return crc;
}

std::uint16_t Crc16Ccitt(QByteArrayView bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const char c : bytes) {
        // This CRC works from the high bit down, so the byte enters at the top; the casts drop
        // what is shifted past 16 bits.
        crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint8_t>(c) << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1);
    }
    return crc;
}

// `width` bytes of `value`, low byte first.
QByteArray LowFirst(std::uint32_t value, int width)
{
    // For example, 0x1234 with width 2 gives 34 12.
    QByteArray out;
    for (int i = 0; i < width; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFFu));
    return out;
}

std::uint8_t Sum(QByteArrayView bytes)
{
    std::uint8_t sum = 0;
    for (const char c : bytes)
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    return sum;
}

struct Named {
    QStringView name;
    Checksum checksum;
};

constexpr Named kNames[] = {{u"crc16-modbus", Checksum::Crc16Modbus}, {u"crc16-ccitt", Checksum::Crc16Ccitt},
                            {u"crc32", Checksum::Crc32},               {u"xor", Checksum::Xor},
                            {u"sum8", Checksum::Sum8},                 {u"lrc", Checksum::Lrc}};

} // namespace

QByteArray ChecksumBytes(Checksum checksum, QByteArrayView bytes)
{
    // For no bytes at all the two CRC-16 forms give FF FF and the others zeros.
    switch (checksum) {
    case Checksum::Crc16Modbus:
        return LowFirst(ReflectedCrc(bytes, 0xA001u, 0xFFFFu), 2);
    case Checksum::Crc16Ccitt: {
        QByteArray sent = LowFirst(Crc16Ccitt(bytes), 2);
        std::swap(sent[0], sent[1]); // high byte first
        return sent;
    }
    case Checksum::Crc32:
        return LowFirst(ReflectedCrc(bytes, 0xEDB88320u, 0xFFFFFFFFu) ^ 0xFFFFFFFFu, 4);
    case Checksum::Xor: {
        std::uint8_t x = 0;
        for (const char c : bytes)
            x ^= static_cast<std::uint8_t>(c);
        return QByteArray(1, static_cast<char>(x));
    }
    case Checksum::Sum8:
        return QByteArray(1, static_cast<char>(Sum(bytes)));
    case Checksum::Lrc:
        // The negated sum brings the total to zero modulo 256: 01 02 03 add up to 06 and give FA.
        return QByteArray(1, static_cast<char>(static_cast<std::uint8_t>(-Sum(bytes))));
    }
    return {};
}

std::optional<Checksum> ChecksumNamed(QStringView name)
{
    // The comparison heeds case, so "CRC32" finds nothing.
    for (const Named& n : kNames)
        if (n.name == name)
            return n.checksum;
    return std::nullopt;
}

QString ChecksumName(Checksum checksum)
{
    for (const Named& n : kNames)
        if (n.checksum == checksum)
            return n.name.toString();
    return {};
}
