#include "codec/escaped_text.h"

#include <algorithm>
#include <optional>

#include "codec/cp936_codec.h"
#include "codec/hex_digit.h"

namespace {

struct Escaped {
    char byte;
    qsizetype length; // in characters, the backslash's included
};

// The escape that starts with the backslash at text[at]; none when it is not
// one.
std::optional<Escaped> EscapeAt(QStringView text, qsizetype at)
{
    const QChar kind = at + 1 < text.size() ? text[at + 1] : QChar();
    switch (kind.unicode()) {
    case u'r':
        return Escaped{'\r', 2};
    case u'n':
        return Escaped{'\n', 2};
    case u't':
        return Escaped{'\t', 2};
    case u'\\':
        return Escaped{'\\', 2};
    case u'x': {
        const int high = at + 2 < text.size() ? HexDigitValue(text[at + 2]) : -1;
        const int low = at + 3 < text.size() ? HexDigitValue(text[at + 3]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        return Escaped{static_cast<char>(high << 4 | low), 4};
    }
    default:
        return std::nullopt;
    }
}

// What the error names of a bad escape at text[at]: the backslash with the
// letter after it, and for "\x" the two characters meant as its digits, as
// far as the text goes, never half of a character.
QStringView BadEscape(QStringView text, qsizetype at)
{
    const bool byte = at + 1 < text.size() && text[at + 1] == u'x';
    qsizetype end = std::min(text.size(), at + (byte ? 4 : 2));
    if (end < text.size() && text[end - 1].isHighSurrogate())
        ++end;
    return text.sliced(at, end - at);
}

} // namespace

QByteArray BytesFromEscapedText(const QString& text, QByteArray (*encode)(QStringView))
{
    QByteArray bytes;
    qsizetype plain = 0; // where the text not yet encoded starts
    for (qsizetype at = text.indexOf(u'\\'); at >= 0; at = text.indexOf(u'\\', plain)) {
        const std::optional<Escaped> escape = EscapeAt(text, at);
        if (!escape)
            throw EConvertError(QStringLiteral("'%1' 不是有效的转义（第 %2 个字符）")
                                    .arg(BadEscape(text, at), QString::number(at + 1))
                                    .toStdString());
        bytes += encode(QStringView(text).sliced(plain, at - plain));
        bytes += escape->byte;
        plain = at + escape->length;
    }
    return bytes + encode(QStringView(text).sliced(plain));
}
