#include "automation/frame_match.h"

#include "codec/cp936_codec.h"
#include "codec/hex_text.h"

const QStringList& FrameMatch::Kinds()
{
    static const QStringList kinds{QStringLiteral("exact"),      QStringLiteral("contains"),
                                   QStringLiteral("prefix"),     QStringLiteral("suffix"),
                                   QStringLiteral("regex"),      QStringLiteral("hex"),
                                   QStringLiteral("exact_hex"),  QStringLiteral("contains_hex"),
                                   QStringLiteral("prefix_hex"), QStringLiteral("suffix_hex")};
    return kinds;
}

std::optional<FrameMatch> FrameMatch::FromJson(const QJsonObject& json, QString* error)
{
    QString key;
    for (const QString& kind : Kinds())
        if (json.contains(kind)) {
            if (!key.isEmpty()) {
                *error = QStringLiteral("匹配只能有一种：“%1”和“%2”").arg(key, kind);
                return std::nullopt;
            }
            key = kind;
        }
    if (key.isEmpty()) {
        *error = QStringLiteral("没有匹配条件（%1 之一）").arg(Kinds().join(QStringLiteral("、")));
        return std::nullopt;
    }
    const QString text = json.value(key).toString();
    if (text.isEmpty()) {
        *error = QStringLiteral("匹配条件“%1”是空的").arg(key);
        return std::nullopt;
    }

    FrameMatch match;
    if (key == QStringLiteral("regex")) {
        match.kind_ = Kind::Regex;
        match.regex_.setPattern(text);
        if (!match.regex_.isValid()) {
            *error = QStringLiteral("正则表达式有误：%1（第 %2 个字符）")
                         .arg(match.regex_.errorString())
                         .arg(match.regex_.patternErrorOffset() + 1);
            return std::nullopt;
        }
        match.regex_.optimize();
        return match;
    }
    if (key == QStringLiteral("hex")) {
        match.kind_ = Kind::Pattern;
        match.pattern_ = BytePattern::Parse(text, error);
        if (!match.pattern_)
            return std::nullopt;
        return match;
    }
    const bool hex = key.endsWith(QStringLiteral("_hex"));
    if (hex) {
        try {
            match.bytes_ = BytesFromHexText(text);
        } catch (const EConvertError& e) {
            *error = QString::fromUtf8(e.what());
            return std::nullopt;
        }
    } else {
        match.bytes_ = EncodeCp936AsIs(text);
    }
    const QString kind = hex ? key.chopped(4) : key;
    match.kind_ = kind == QStringLiteral("exact") ? Kind::Exact
        : kind == QStringLiteral("contains")      ? Kind::Contains
        : kind == QStringLiteral("prefix")        ? Kind::Prefix
                                                  : Kind::Suffix;
    return match;
}

int FrameMatch::GroupCount() const
{
    switch (kind_) {
    case Kind::Regex:
        return regex_.captureCount();
    case Kind::Pattern:
        return pattern_->GroupCount();
    default:
        return 0;
    }
}

std::optional<std::vector<QByteArray>> FrameMatch::Match(QByteArrayView frame, QByteArrayView delimiter) const
{
    if (auto groups = MatchWhole(frame))
        return groups;
    if (!delimiter.isEmpty() && frame.size() > delimiter.size() && frame.endsWith(delimiter))
        return MatchWhole(frame.chopped(delimiter.size()));
    return std::nullopt;
}

std::optional<std::vector<QByteArray>> FrameMatch::MatchWhole(QByteArrayView frame) const
{
    bool found = false;
    switch (kind_) {
    case Kind::Exact:
        found = frame == QByteArrayView(bytes_);
        break;
    case Kind::Contains:
        found = frame.contains(bytes_);
        break;
    case Kind::Prefix:
        found = frame.startsWith(bytes_);
        break;
    case Kind::Suffix:
        found = frame.endsWith(bytes_);
        break;
    case Kind::Pattern:
        return pattern_->Match(frame);
    case Kind::Regex: {
        const QRegularExpressionMatch m = regex_.match(DecodeCp936(frame));
        if (!m.hasMatch())
            return std::nullopt;
        std::vector<QByteArray> groups;
        for (int i = 0; i <= regex_.captureCount(); ++i)
            groups.push_back(EncodeCp936AsIs(m.capturedView(i)));
        return groups;
    }
    }
    if (!found)
        return std::nullopt;
    return std::vector<QByteArray>{frame.toByteArray()};
}
