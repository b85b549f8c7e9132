#pragma once
// The window's code page: GB2312 text as Windows writes it (code page 936, GBK).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <optional>

// The bytes of a text in code page 936, each line break ("\n") as CR LF.
// A character the code page cannot hold goes out as one '?' (0x3F).
QByteArray EncodeCp936(QStringView text);
// The same with every character as it stands: a line break stays LF. For
// texts that name bytes to look for or to answer with.
QByteArray EncodeCp936AsIs(QStringView text);
// The text of bytes that are all there is (a frame): a lead byte at the end
// comes out as U+FFFD.
QString DecodeCp936(QByteArrayView bytes);

// Decodes a byte stream that arrives in pieces. A lead byte at the end of a
// piece waits for the next piece, so a character split between two pieces
// comes out whole with the second piece. Bytes that form no character of the
// code page come out as U+FFFD, one per byte, and never take the following
// byte with them.
class Cp936StreamDecoder {
public:
    Cp936StreamDecoder();

    QString Decode(QByteArrayView bytes);
    // Ends the stream: a lead byte still waiting comes out as U+FFFD.
    QString Finish();
    // Whether a lead byte waits for the next piece.
    bool Waiting() const { return waitingLead_.has_value(); }
    // Forgets a waiting lead byte.
    void Reset() { waitingLead_.reset(); }

private:
    QStringDecoder decoder_;
    std::optional<char> waitingLead_;
};
