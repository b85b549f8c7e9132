/*
 * Decodes batches through one stream decoder and joins line breaks across them, with afterCr_
 * remembering a CR that ended the last text.
 */
#include "codec/received_text.h"

#include "codec/hex_form.h"

QString ReceivedText::Text(QByteArrayView batch)
{
    // The first character decoded finishes a waiting lead byte; zero bytes
    // and line breaks never do.
    const bool waiting = decoder_.Waiting();
    QString text;
    if (batch.contains('\0')) {
        QByteArray kept = batch.toByteArray();
        kept.removeIf([](char c) { return c == '\0'; });
        text = decoder_.Decode(kept);
    } else {
        text = decoder_.Decode(batch);
    }
    carried_ = waiting && !text.isEmpty() ? 1 : 0;
    // afterCr_ stays as it is, so CR, a batch of zero bytes, then LF is still one break.
    if (text.isEmpty())
        return text;
    const bool skipLf = afterCr_ && text.front() == u'\n';
    // Read before the removal, which can leave the text empty.
    afterCr_ = text.back() == u'\r';
    if (skipLf)
        text.remove(0, 1);
    // Pairs go first, or each CR LF would become two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString ReceivedText::Hex(QByteArrayView batch)
{
    if (batch.isEmpty())
        return {};
    afterCr_ = false;
    const QString open = decoder_.Finish();
    carried_ = open.size();
    return open + HexForm(batch);
}

QString ReceivedText::Finish()
{
    carried_ = 0;
    return decoder_.Finish();
}

void ReceivedText::Reset()
{
    decoder_.Reset();
    afterCr_ = false;
    carried_ = 0;
}
