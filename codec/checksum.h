#pragma once
// The checksums a send or a reply may end with, each as its protocol puts it
// on the wire: the CRCs in their byte order, the one-byte sums as one byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

enum class Checksum {
    Crc16Modbus, // reflected 0x8005 from 0xFFFF, low byte first
    Crc16Ccitt,  // CCITT-FALSE: 0x1021 from 0xFFFF, high byte first
    Crc32,       // reflected 0x04C11DB7 from and xor 0xFFFFFFFF, low byte first
    Xor,         // every byte xor-ed
    Sum8,        // the bytes' sum, modulo 256
    Lrc,         // Modbus ASCII: the two's complement of the sum
};

// Every checksum, in the order the window offers them.
inline constexpr Checksum kChecksums[] = {Checksum::Crc16Modbus, Checksum::Crc16Ccitt, Checksum::Crc32,
                                          Checksum::Xor,         Checksum::Sum8,       Checksum::Lrc};

// The checksum of `bytes` as it is sent.
QByteArray ChecksumBytes(Checksum checksum, QByteArrayView bytes);

// The checksum a name stands for ("crc16-modbus", "crc16-ccitt", "crc32",
// "xor", "sum8", "lrc"); none for another name.
std::optional<Checksum> ChecksumNamed(QStringView name);
// The name ChecksumNamed reads.
QString ChecksumName(Checksum checksum);
