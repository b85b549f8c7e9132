/*
 * Cuts a reply's text into parts once, then joins those parts into bytes for each reply sent.
 * Parse refuses bad group numbers and bad hex, so Bytes has no errors to report. Parts keep the
 * order of the text, and the checksum fields depend on it.
 */
#include "automation/reply_template.h"

#include <QTime>

#include "codec/cp936_codec.h"
#include "codec/hex_digit.h"

std::optional<ReplyTemplate::Part> ReplyTemplate::FieldNamed(QStringView name)
{
    if (name == u"time")
        return Field::Time;
    if (name == u"counter")
        return Field::Counter;
    if (const std::optional<Checksum> checksum = ChecksumNamed(name))
        return *checksum;
    return std::nullopt;
}

std::optional<ReplyTemplate> ReplyTemplate::Parse(QStringView text, bool hex, int groups, QString* error)
{
    ReplyTemplate reply;
    QString literal;  // text waiting to be encoded
    QByteArray bytes; // hex bytes waiting
    // Stores the literal text or hex bytes gathered so far as one part. It must run before a group
    // or field is stored, or those bytes would land behind it.
    const auto flush = [&] {
        if (!literal.isEmpty())
            bytes += EncodeCp936AsIs(literal);
        literal.clear();
        if (!bytes.isEmpty())
            reply.parts_.emplace_back(bytes);
        bytes.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Only one digit is read: in text, $12 is group 1 and then a 2. With 2 groups, $2 passes
        // and $3 is refused.
        if (c == u'$' && i + 1 < text.size() && text[i + 1].isDigit()) {
            const int index = text[i + 1].digitValue();
            if (index > groups) {
                *error = QStringLiteral("应答用到了 $%1，匹配条件只有 %2 个分组").arg(index).arg(groups);
                return std::nullopt;
            }
            flush();
            reply.parts_.emplace_back(Group{index});
            ++i;
            continue;
        }
        // Both signs are used up here, so $$1 comes out as the text $1 and not as a group.
        if (c == u'$' && !hex && i + 1 < text.size() && text[i + 1] == u'$') {
            literal += c;
            ++i;
            continue;
        }
        if (c == u'{') {
            const qsizetype end = text.indexOf(u'}', i);
            if (end > i)
                if (const std::optional<Part> field = FieldNamed(text.sliced(i + 1, end - i - 1))) {
                    flush();
                    reply.parts_.push_back(*field);
                    i = end;
                    continue;
                }
        }
        if (!hex) {
            literal += c;
            continue;
        }
        if (c.isSpace() || c == u',')
            continue;
        const int high = HexDigitValue(c);
        // A byte's two digits must stand together. 2A gives 2 * 16 + 10 = 42; at the last
        // character low is -1, so a lone digit is refused.
        const int low = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        if (high < 0 || low < 0) {
            *error = QStringLiteral("十六进制应答有误：第 %1 个字符起“%2”不是字节、$n 或 {字段}")
                         .arg(i + 1)
                         .arg(text.sliced(i, std::min<qsizetype>(2, text.size() - i)));
            return std::nullopt;
        }
        bytes.append(char(high * 16 + low));
        ++i;
    }
    flush();
    return reply;
}

QByteArray ReplyTemplate::Bytes(const std::vector<QByteArray>& groups, quint64 counter) const
{
    // This is also the checksum's input: a checksum covers the groups and earlier checksums before
    // it, and nothing after it.
    QByteArray out;
    for (const Part& part : parts_) {
        if (const auto* bytes = std::get_if<QByteArray>(&part))
            out += *bytes;
        else if (const auto* group = std::get_if<Group>(&part))
            out += std::size_t(group->index) < groups.size() ? groups[std::size_t(group->index)] : QByteArray();
        else if (const auto* checksum = std::get_if<Checksum>(&part))
            out += ChecksumBytes(*checksum, out);
        else if (std::get<Field>(part) == Field::Time)
            out += QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toLatin1();
        else
            out += QByteArray::number(counter);
    }
    return out;
}
