#pragma once
// A rule's reply, as text or in hex, with the frame's groups and fields put in
// when it is sent:
//   $1 … $9   a group of the match ($0 the whole match), its bytes as they came;
//   {crc16-modbus} {crc16-ccitt} {crc32} {xor} {sum8} {lrc}
//             the checksum of the reply's bytes before the field;
//   {time}    the time of day, hh:mm:ss;
//   {counter} the rule's hit count, this reply's included.
// Text is in the side's code page, every character as it stands; "$$" is one
// "$". In hex, groups and fields stand among the byte pairs:
//   01 03 04 00 2A 00 2B {crc16-modbus}
// A brace that opens no known field is text.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>
#include <vector>

#include "codec/checksum.h"

class ReplyTemplate {
public:
    enum class Field { Time, Counter };

    // The reply, or why it does not parse; `groups` is how many the match has.
    static std::optional<ReplyTemplate> Parse(QStringView text, bool hex, int groups, QString* error);

    QByteArray Bytes(const std::vector<QByteArray>& groups, quint64 counter) const;

private:
    struct Group {
        int index;
    };
    using Part = std::variant<QByteArray, Group, Checksum, Field>;

    // The field a "{name}" names, if it is one.
    static std::optional<Part> FieldNamed(QStringView name);

    std::vector<Part> parts_;
};
