/*
 * Converts the text, then appends checksum and line ending in that order: hex "01 02" with Sum8
 * and CrLf gives 01 02 03 0D 0A.
 */
#include "codec/send_form.h"

#include "codec/escaped_text.h"
#include "codec/hex_text.h"

QByteArray SendFormBytes(const QString& text, const SendForm& form)
{
    // Hex wins when escapes is set too.
    QByteArray bytes = form.hex       ? BytesFromHexText(text)
                       : form.escapes ? BytesFromEscapedText(text, form.encode)
                                      : form.encode(text);
    if (form.checksum && !bytes.isEmpty())
        bytes += ChecksumBytes(*form.checksum, bytes);
    return bytes + LineEndingBytes(form.lineEnding);
}
