#pragma once
// What a receive box shows of each batch of received bytes, as text or in hex
// form. One object per box: it keeps what a batch leaves open for the next.

#include <QByteArrayView>
#include <QString>

#include "codec/cp936_codec.h"

class ReceivedText {
public:
    // Text form, in the window's code page. Zero bytes are dropped as if they
    // had never arrived. CR LF is one line break ("\n"), also when the CR ends
    // one batch and the LF starts the next; a lone CR or LF breaks the line too.
    // A character whose second byte has not arrived yet shows with that byte.
    QString Text(QByteArrayView batch);
    // Hex form. A character that text batches left open can no longer be
    // completed in place, so it ends here as U+FFFD before the hex digits.
    QString Hex(QByteArrayView batch);
    // Ends a character the last batch left open, as U+FFFD, for something
    // else goes into the box before the bytes that would finish it.
    QString Finish();
    // Forgets what the last batch left open (the box was emptied).
    void Reset();
    // How many characters at the start of the last Text or Hex finish what
    // the batch before left open (a character split between the two).
    qsizetype Carried() const { return carried_; }

private:
    Cp936StreamDecoder decoder_;
    bool afterCr_ = false;
    qsizetype carried_ = 0;
};
