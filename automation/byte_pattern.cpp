/*
 * Parses a hexadecimal pattern into two arrays of equal length, the bytes and a mark for those
 * that may be anything, plus the captured ranges as places in them. Matching then compares a frame
 * with both arrays and cuts the groups out by those ranges.
 */
#include "automation/byte_pattern.h"

#include "codec/hex_digit.h"

std::optional<BytePattern> BytePattern::Parse(QStringView text, QString* error)
{
    BytePattern pattern;
    qsizetype open = -1; // where the group under way started
    const auto fail = [&](const QString& why) {
        *error = why;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace() || c == u',')
            continue;
        if (c == u'(') {
            if (open >= 0)
                return fail(QStringLiteral("十六进制模式有误：括号不能套用（第 %1 个字符）").arg(i + 1));
            open = pattern.bytes_.size();
            continue;
        }
        if (c == u')') {
            if (open < 0)
                return fail(QStringLiteral("十六进制模式有误：多了一个“)”（第 %1 个字符）").arg(i + 1));
            pattern.groups_.emplace_back(open, pattern.bytes_.size() - open);
            open = -1;
            continue;
        }
        // A pair must stand together: "0 1" fails at its "0" just as a lone last digit does.
        if (i + 1 >= text.size())
            return fail(QStringLiteral("十六进制模式有误：“%1”不成对（第 %2 个字符）").arg(c).arg(i + 1));
        const QChar next = text[i + 1];
        if (c == u'?' && next == u'?') {
            pattern.bytes_.append('\0');
            pattern.any_.append('\1');
        } else {
            const int high = HexDigitValue(c);
            const int low = HexDigitValue(next);
            if (high < 0 || low < 0)
                return fail(QStringLiteral("十六进制模式有误：“%1%2”不是一个字节或 ??（第 %3 个字符）")
                                .arg(c, next)
                                .arg(i + 1));
            pattern.bytes_.append(char(high * 16 + low));
            pattern.any_.append('\0');
        }
        ++i;
    }
    if (open >= 0)
        return fail(QStringLiteral("十六进制模式有误：“(”没有对应的“)”"));
    // FirstByte reads the front of both arrays, so an empty pattern must not get out.
    if (pattern.bytes_.isEmpty())
        return fail(QStringLiteral("十六进制模式是空的"));
    return pattern;
}

std::optional<std::vector<QByteArray>> BytePattern::Match(QByteArrayView frame) const
{
    // Equal length also keeps the group ranges inside the frame.
    if (frame.size() != bytes_.size())
        return std::nullopt;
    for (qsizetype i = 0; i < frame.size(); ++i)
        if (any_[i] == '\0' && frame[i] != bytes_[i])
            return std::nullopt;
    std::vector<QByteArray> groups{frame.toByteArray()};
    for (const auto& [start, length] : groups_)
        groups.push_back(frame.sliced(start, length).toByteArray());
    return groups;
}
