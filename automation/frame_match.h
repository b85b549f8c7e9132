#pragma once
// What a rule or a sequence's wait looks for in a frame:
//   exact, contains, prefix, suffix  text in the side's code page (CP936);
//   exact_hex, contains_hex, prefix_hex, suffix_hex  the same for bytes in hex;
//   regex                            a regular expression on the frame's text,
//                                    its groups usable in a reply;
//   hex                              a byte pattern ("01 03 (?? ??) ??").
// A frame ends with its delimiter when it has one: each match is tried on the
// frame as it came and then on the frame without its delimiter, so "OK" is an
// exact match of the frame "OK\r\n" and "^OK$" matches it too.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <vector>

#include "automation/byte_pattern.h"

// A frame as the matches look at it: its bytes, and without its delimiter
// when it ends with one, each decoded once for all the rules that want text.
class FrameView {
public:
    FrameView(QByteArrayView bytes, QByteArrayView delimiter);

    QByteArrayView Bytes(bool bare) const { return bare ? bare_ : bytes_; }
    // Whether the frame ends with its delimiter (and has more than it).
    bool HasBare() const { return hasBare_; }
    const QString& Text(bool bare) const;

private:
    QByteArrayView bytes_;
    QByteArrayView bare_;
    bool hasBare_ = false;
    mutable std::optional<QString> text_[2];
};

class FrameMatch {
public:
    // Every key a match may hold, in the order the editor offers them.
    static const QStringList& Kinds();

    // The match a JSON object holds ({"contains": "OK"}), or why it cannot be
    // used, in a text for the editor.
    static std::optional<FrameMatch> FromJson(const QJsonObject& json, QString* error);

    // The groups of a frame that matches (the whole match first), as bytes:
    // a regular expression's groups in the code page, or none.
    std::optional<std::vector<QByteArray>> Match(const FrameView& frame) const;
    std::optional<std::vector<QByteArray>> Match(QByteArrayView frame, QByteArrayView delimiter) const
    {
        return Match(FrameView(frame, delimiter));
    }

    // How many groups a reply may use ($1 … $n).
    int GroupCount() const;

    // The byte every frame it matches starts with, when there is one: the
    // rules are looked up by it.
    std::optional<char> FirstByte() const;

private:
    enum class Kind { Exact, Contains, Prefix, Suffix, Regex, Pattern };

    std::optional<std::vector<QByteArray>> MatchOne(const FrameView& frame, bool bare) const;

    Kind kind_ = Kind::Exact;
    QByteArray bytes_;
    QRegularExpression regex_;
    QByteArray regexLead_; // the literal bytes an anchored expression must start with
    std::optional<BytePattern> pattern_;
};
