/*
 * Turns dotted text into a host-order number in two ways: one rejects anything but four plain
 * decimal parts, the other leaves each part to StrToInt and judges the range afterwards.
 */
#include "network/ipv4_text.h"

#include <QStringList>

#include "codec/str_to_int.h"

std::optional<uint32_t> ParseDottedIPv4(const QString& text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    uint32_t address = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (const QChar c : part)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        const uint32_t value = part.toUInt();
        if (value > 255)
            return std::nullopt;
        address = address << 8 | value;
    }
    return address;
}

std::optional<uint32_t> BindingAddress(const QString& text)
{
    QString rest = text;
    uint32_t address = 0;
    bool inRange = true;
    for (int i = 0; i < 4; ++i) {
        const qsizetype dot = i < 3 ? rest.indexOf(u'.') : -1;
        const QString part = dot < 0 ? rest : rest.left(dot);
        rest = dot < 0 ? QString() : rest.mid(dot + 1);
        const int32_t value = StrToInt(part);
        // An out-of-range part is only noted, so a later part that is no number still raises:
        // "300.x.0.0" throws rather than returning nothing.
        inRange = inRange && value >= 0 && value <= 255;
        address = address << 8 | static_cast<uint8_t>(value);
    }
    return inRange ? std::optional(address) : std::nullopt;
}
