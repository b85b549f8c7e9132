#pragma once
// How a send box's text becomes the bytes one send carries, the same for the
// window's send boxes, the saved commands and the command line.
#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

#include "codec/checksum.h"
#include "codec/cp936_codec.h"
#include "codec/line_ending.h"

struct SendForm {
    bool hex = false;                         // the text spells bytes in hexadecimal (codec/hex_text.h)
    bool escapes = false;                     // a text, not hex, send reads \r \n \t \xNN \\ (codec/escaped_text.h)
    std::optional<Checksum> checksum = {};    // appended to the bytes, covering them
    LineEnding lineEnding = LineEnding::None; // appended last
    QByteArray (*encode)(QStringView) = EncodeCp936; // a text's characters as bytes
};

// The text's bytes: those it spells in hexadecimal, the text with its escapes,
// or the text itself in the form's encoding (by default code page 936, a line
// break as CR LF); then the
// checksum of those bytes, when there are any, and the line ending. A text
// that does not convert raises EConvertError.
QByteArray SendFormBytes(const QString& text, const SendForm& form);
