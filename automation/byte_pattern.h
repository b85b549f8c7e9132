#pragma once
// A pattern of bytes for binary protocols, written in hexadecimal:
//   (?? ??) 00 00 00 06 01 03 (?? ??) 00 02
// Each pair of hexadecimal digits is one byte, "??" is any byte, and
// parentheses capture the bytes between them as a group ($1, $2 … in a reply).
// Blanks and commas separate; pairs may also stand together ("0103"). The
// pattern matches a frame of its own length, byte for byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class BytePattern {
public:
    // The pattern, or why it does not parse, in a text for the editor.
    static std::optional<BytePattern> Parse(QStringView text, QString* error);

    // The groups of a frame that matches (the whole frame first), or none.
    std::optional<std::vector<QByteArray>> Match(QByteArrayView frame) const;

    int GroupCount() const { return int(groups_.size()); }
    // The first byte when it is not "??".
    std::optional<char> FirstByte() const
    {
        return any_.front() == '\0' ? std::optional<char>(bytes_.front()) : std::nullopt;
    }

private:
    QByteArray bytes_;
    QByteArray any_;                                      // 1 where any byte does
    std::vector<std::pair<qsizetype, qsizetype>> groups_; // start and length
};
