#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include "codec/checksum.h"

// Each checksum's check value over "123456789", in the byte order its
// protocol sends it, found through its name.
TEST(CodecChecksum, CheckValuesInTheProtocolsByteOrder)
{
    const struct {
        const char16_t* name;
        QByteArray sent;
    } cases[] = {
        {u"crc16-modbus", QByteArray::fromHex("374B")}, // 0x4B37, low byte first
        {u"crc16-ccitt", QByteArray::fromHex("29B1")},  // 0x29B1, high byte first
        {u"crc32", QByteArray::fromHex("2639F4CB")},    // 0xCBF43926, low byte first
        {u"xor", QByteArray::fromHex("31")},
        {u"sum8", QByteArray::fromHex("DD")},
        {u"lrc", QByteArray::fromHex("23")},
    };
    for (const auto& c : cases) {
        const QStringView name(c.name);
        SCOPED_TRACE(name.toString().toStdString());
        const std::optional<Checksum> checksum = ChecksumNamed(name);
        ASSERT_TRUE(checksum);
        EXPECT_EQ(ChecksumBytes(*checksum, "123456789").toHex(), c.sent.toHex());
    }
    EXPECT_FALSE(ChecksumNamed(u"crc8"));
    EXPECT_FALSE(ChecksumNamed(u"CRC32"));
}

// A Modbus RTU request as a master sends it, and the empty input.
TEST(CodecChecksum, ModbusRequestAndNothing)
{
    EXPECT_EQ(ChecksumBytes(Checksum::Crc16Modbus, QByteArray::fromHex("010300000002")).toHex(), "c40b");
    EXPECT_EQ(ChecksumBytes(Checksum::Crc16Modbus, {}).toHex(), "ffff");
    EXPECT_EQ(ChecksumBytes(Checksum::Crc32, {}).toHex(), "00000000");
    EXPECT_EQ(ChecksumBytes(Checksum::Lrc, {}).toHex(), "00");
}

// The names the preferences and the command line write read back.
TEST(CodecChecksum, EachChecksumIsFoundByItsName)
{
    for (const Checksum checksum : kChecksums)
        EXPECT_EQ(ChecksumNamed(ChecksumName(checksum)), checksum) << ChecksumName(checksum).toStdString();
}
