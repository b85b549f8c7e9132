// Code page 936 arriving in pieces: however the stream is cut, a character
// split between pieces comes out whole, so the text is what one decode of the
// whole stream gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

#include "codec/cp936_codec.h"
#include "fuzz/require.h"

namespace {

QString DecodeWhole(Cp936StreamDecoder& decoder, const QByteArray& bytes)
{
    return decoder.Decode(bytes) + decoder.Finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes from the front of the input, each piece's length from its back.
    FuzzedDataProvider input(data, size);
    QList<QByteArray> pieces;
    QByteArray stream;
    while (input.remaining_bytes() > 0) {
        const std::string piece = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 16));
        pieces.append(QByteArray::fromStdString(piece));
        stream += pieces.last();
    }

    Cp936StreamDecoder atOnce;
    const QString whole = DecodeWhole(atOnce, stream);
    Require(whole.size() <= stream.size(), "at most one character per byte");
    Require(DecodeWhole(atOnce, stream) == whole, "after Finish a stream starts afresh");

    Cp936StreamDecoder inPieces;
    QString text;
    for (const QByteArray& piece : pieces)
        text += inPieces.Decode(piece);
    text += inPieces.Finish();
    Require(text == whole, "pieces decode as the whole stream does");

    if (!pieces.isEmpty()) {
        inPieces.Decode(pieces.first());
        inPieces.Reset();
        Require(DecodeWhole(inPieces, stream) == whole, "after Reset a stream starts afresh");
    }
    return 0;
}
