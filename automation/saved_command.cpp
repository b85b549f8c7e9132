/*
 * Turns a saved command's options into a SendForm and leaves the conversion to SendFormBytes.
 */
#include "automation/saved_command.h"

#include "codec/send_form.h"
#include "codec/str_to_int.h"

QByteArray SavedCommandBytes(const SavedCommand& command)
{
    SendForm form;
    form.hex = command.hex;
    form.escapes = command.escapes;
    form.lineEnding = command.lineEnding;
    // No name means no checksum; an unknown name throws before the text is converted.
    if (!command.checksum.isEmpty()) {
        form.checksum = ChecksumNamed(command.checksum);
        if (!form.checksum)
            throw EConvertError(QStringLiteral("“%1”不是已知的校验").arg(command.checksum).toStdString());
    }
    return SendFormBytes(command.text, form);
}
