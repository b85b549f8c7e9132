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

class FrameMatch {
public:
    // Every key a match may hold, in the order the editor offers them.
    static const QStringList& Kinds();

    // The match a JSON object holds ({"contains": "OK"}), or why it cannot be
    // used, in a text for the editor.
    static std::optional<FrameMatch> FromJson(const QJsonObject& json, QString* error);

    // The groups of a frame that matches (the whole match first), as bytes:
    // a regular expression's groups in the code page, or none.
    std::optional<std::vector<QByteArray>> Match(QByteArrayView frame, QByteArrayView delimiter) const;

    // How many groups a reply may use ($1 … $n).
    int GroupCount() const;

private:
    enum class Kind { Exact, Contains, Prefix, Suffix, Regex, Pattern };

    std::optional<std::vector<QByteArray>> MatchWhole(QByteArrayView frame) const;

    Kind kind_ = Kind::Exact;
    QByteArray bytes_;
    QRegularExpression regex_;
    std::optional<BytePattern> pattern_;
};
