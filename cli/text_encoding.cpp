/*
 * Finds an encoding by its lower-cased name and returns its encoder and decoder as a pair, so that
 * both directions of a command's text use the same one.
 */
#include "cli/text_encoding.h"

#include "codec/cp936_codec.h"

namespace {

QByteArray EncodeUtf8(QStringView text) { return text.toUtf8(); }

QString DecodeUtf8(QByteArrayView bytes) { return QString::fromUtf8(bytes); }

} // namespace

std::optional<TextEncoding> TextEncodingNamed(QStringView name)
{
    const QString key = name.toString().toLower();
    if (key == u"gb2312" || key == u"gbk" || key == u"cp936")
        return TextEncoding{EncodeCp936AsIs, DecodeCp936};
    if (key == u"utf-8" || key == u"utf8")
        return TextEncoding{EncodeUtf8, DecodeUtf8};
    return std::nullopt;
}
