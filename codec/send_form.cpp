#include "codec/send_form.h"

#include "codec/cp936_codec.h"
#include "codec/escaped_text.h"
#include "codec/hex_text.h"

QByteArray SendFormBytes(const QString& text, const SendForm& form)
{
    QByteArray bytes = form.hex ? BytesFromHexText(text) : form.escapes ? BytesFromEscapedText(text) : EncodeCp936(text);
    if (form.checksum && !bytes.isEmpty())
        bytes += ChecksumBytes(*form.checksum, bytes);
    return bytes + LineEndingBytes(form.lineEnding);
}
