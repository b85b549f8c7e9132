/*
 * Builds a match from its JSON key and text, checking it once so that frames can then be tried
 * against it cheaply. Text conditions are turned into CP936 bytes and compared as bytes; only a
 * regular expression needs the frame decoded, and FrameView keeps that text for the next rule.
 * Match tries the frame as it came and then, where that can change the answer, without its
 * delimiter.
 */
#include "automation/frame_match.h"

#include "base/find_bytes.h"
#include "codec/cp936_codec.h"
#include "codec/hex_text.h"

namespace {

// The literal text an expression anchored at the start ("^/P0220(\\d+)>$")
// begins with, so that a frame without it is passed over without running the
// expression; empty when there is none for sure.
QString AnchoredLead(QStringView pattern)
{
    if (!pattern.startsWith(u'^') || pattern.contains(u'|')) // an alternative may start otherwise
        return {};
    QString lead;
    // Collects plain characters up to the first special one: "^/P0220(\\d+)>$" gives "/P0220". In
    // "^ab*c" the "b" may be missing, so the whole lead is given up.
    for (const QChar c : pattern.sliced(1)) {
        if (QStringView(u".[]()*+?{}|\\^$").contains(c)) {
            if (c == u'*' || c == u'+' || c == u'?' || c == u'{')
                return {}; // the last character may repeat or not be there
            break;
        }
        lead += c;
    }
    return lead;
}

} // namespace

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
    // Goes through all the kinds even after a hit, to find a second one; keys that are no kind are
    // ignored.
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
    // A value that is not a string ends here too. An empty prefix or suffix would match every
    // frame.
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
        // Compiles the expression now instead of during the first matches.
        match.regex_.optimize();
        // Encoded like the frames, because it is compared with their raw bytes before any
        // decoding.
        match.regexLead_ = EncodeCp936AsIs(AnchoredLead(text));
        return match;
    }
    if (key == QStringLiteral("hex")) {
        match.kind_ = Kind::Pattern;
        match.pattern_ = BytePattern::Parse(text, error);
        if (!match.pattern_)
            return std::nullopt;
        return match;
    }
    // The plain "hex" key has returned above, so the ending here always marks the byte form of a
    // text kind.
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
    // Drops the four characters of "_hex", so "prefix_hex" becomes "prefix"; with the other kinds
    // ruled out, what is left at the end is the suffix.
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

// The view holds no copy, so the frame's bytes must outlive it. "OK\r\n" with the delimiter "\r\n"
// has the bare form "OK"; a frame that is only "\r\n" has none, which keeps an empty frame from
// being matched.
FrameView::FrameView(QByteArrayView bytes, QByteArrayView delimiter)
    : bytes_(bytes), hasBare_(!delimiter.isEmpty() && bytes.size() > delimiter.size() && bytes.endsWith(delimiter))
{
    if (hasBare_)
        bare_ = bytes.chopped(delimiter.size());
}

const QString& FrameView::Text(bool bare) const
{
    // One slot for the whole frame and one for the bare form, each filled when first asked for;
    // the reference returned lasts as long as the view.
    std::optional<QString>& text = text_[bare ? 1 : 0];
    if (!text)
        text = DecodeCp936(Bytes(bare));
    return *text;
}

// Holds for the bare form too, since the delimiter is cut from the end. Without a value, as for
// contains and suffix, the first byte rules nothing out and the match has to be tried.
std::optional<char> FrameMatch::FirstByte() const
{
    switch (kind_) {
    case Kind::Exact:
    case Kind::Prefix:
        return bytes_.front();
    case Kind::Regex:
        return regexLead_.isEmpty() ? std::nullopt : std::optional<char>(regexLead_.front());
    case Kind::Pattern:
        return pattern_->FirstByte();
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<QByteArray>> FrameMatch::Match(const FrameView& frame) const
{
    if (auto groups = MatchOne(frame, false))
        return groups;
    // A frame without its delimiter contains and starts with less than the
    // whole: only the other kinds can match it alone.
    if (frame.HasBare() && kind_ != Kind::Contains && kind_ != Kind::Prefix)
        return MatchOne(frame, true);
    return std::nullopt;
}

std::optional<std::vector<QByteArray>> FrameMatch::MatchOne(const FrameView& view, bool bare) const
{
    const QByteArrayView frame = view.Bytes(bare);
    bool found = false;
    switch (kind_) {
    case Kind::Exact:
        found = frame == QByteArrayView(bytes_);
        break;
    case Kind::Contains:
        found = FindBytes(frame, bytes_) >= 0;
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
        // Saves decoding the frame when the lead is not there; an empty lead lets every frame
        // through.
        if (!frame.startsWith(regexLead_))
            return std::nullopt;
        const QRegularExpressionMatch m = regex_.match(view.Text(bare));
        if (!m.hasMatch())
            return std::nullopt;
        std::vector<QByteArray> groups;
        // Counts the groups of the expression, not those that took part, so an unused group gives
        // an empty entry and $2 stays $2. Entry 0 is the matched text, which may be shorter than
        // the frame.
        for (int i = 0; i <= regex_.captureCount(); ++i)
            groups.push_back(EncodeCp936AsIs(m.capturedView(i)));
        return groups;
    }
    }
    if (!found)
        return std::nullopt;
    // These kinds capture nothing, so the only entry is the form of the frame that matched, with
    // or without its delimiter.
    return std::vector<QByteArray>{frame.toByteArray()};
}
