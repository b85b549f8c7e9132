#include "codec/cp936_codec.h"

#include <QStringEncoder>

namespace {

// "GBK" is the converter's name for code page 936 (0x80 is the euro sign).
// Its "GB2312" would reject the GBK extension and garble those bytes.
constexpr const char* kCodePage = "GBK";

bool IsLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

} // namespace

QByteArray EncodeCp936(QStringView text)
{
    QString withBreaks = text.toString();
    withBreaks.replace(u'\n', QStringLiteral("\r\n"));
    return EncodeCp936AsIs(withBreaks);
}

QByteArray EncodeCp936AsIs(QStringView text)
{
    QStringEncoder encoder(kCodePage);
    return encoder(text);
}

QString DecodeCp936(QByteArrayView bytes)
{
    // One converter per thread: opening one costs far more than a short frame.
    thread_local Cp936StreamDecoder decoder;
    QString text = decoder.Decode(bytes);
    return text + decoder.Finish();
}

Cp936StreamDecoder::Cp936StreamDecoder() : decoder_(kCodePage) {}

QString Cp936StreamDecoder::Decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    QByteArray joined;
    if (waitingLead_) {
        joined.reserve(bytes.size() + 1);
        joined += *waitingLead_;
        joined += bytes;
        bytes = joined;
        waitingLead_.reset();
    }
    // Walk the characters to see whether the last byte opens one that is
    // not complete yet; only whole characters go to the converter.
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (!IsLead(byte))
            ++i;
        else if (i + 1 == n)
            break;
        else
            i += IsTrail(static_cast<unsigned char>(bytes[i + 1])) ? 2 : 1;
    }
    if (i < n)
        waitingLead_ = bytes[i];
    return decoder_(bytes.first(i));
}

QString Cp936StreamDecoder::Finish()
{
    if (!waitingLead_)
        return {};
    waitingLead_.reset();
    return QString(QChar::ReplacementCharacter);
}
