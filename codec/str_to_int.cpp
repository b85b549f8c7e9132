/*
 * Gathers the digits in 64 bits and checks the 32-bit range once at the end.
 */
#include "codec/str_to_int.h"

#include <limits>

int32_t StrToInt(const QString& text)
{
    const QString& s = text;
    int i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    int64_t value = 0;
    const int first = i;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            break;
        value = value * 10 + (s[i].unicode() - u'0');
        // Allows 2147483648, which is valid after a minus, and stops beyond it before value can
        // overflow.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            break;
    }
    const int64_t signed_value = negative ? -value : value;
    // i == first catches an empty text or a lone sign, i != s.size() anything after the digits,
    // blanks included.
    if (i == first || i != s.size() || signed_value > std::numeric_limits<int32_t>::max()
        || signed_value < std::numeric_limits<int32_t>::min())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return static_cast<int32_t>(signed_value);
}

// 65537 gives port 1.
uint16_t PortFromText(const QString& text) { return static_cast<uint16_t>(StrToInt(text)); }
