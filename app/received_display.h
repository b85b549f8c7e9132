#pragma once
// The receive boxes: Memo1 (serial port) and Memo3 (TCP client and server).

#include <QByteArrayView>
#include <QStringView>

#include <functional>

class QPlainTextEdit;

// Appends a batch of received bytes to the end of the box, in hex form when
// `hex` is set (the box's check box at this moment), as text otherwise; see
// ReceivedText for the text form. The text already in the box stays as it is,
// also text the operator typed: the batch goes to the end, not to the caret.
// While the box follows its end (ReceiveFollow), the caret afterwards stands
// at the end of the text, nothing is selected and the end is in view, also
// after an empty batch; otherwise the view stays on the text it shows. Main
// thread only. With time stamps on (StampReceived), `peer` ("address:port")
// follows the stamp when it is not empty.
void AppendReceived(QPlainTextEdit* box, QByteArrayView batch, bool hex, QStringView peer = {});

// Shows bytes the window sent in the box, in the same form as received ones
// and marked as sent: on a line of their own that starts with "→ " (then the
// stamp and `peer` as AppendReceived has them), in dark blue, and ended by a
// line break. A character that received text left open ends before it, as
// U+FFFD: the bytes that would finish it can no longer follow it.
void AppendSent(QPlainTextEdit* box, QByteArrayView bytes, bool hex, QStringView peer = {});

// Time stamps on or off from the next batch on (off for a new box). On, each
// batch starts on a line of its own with "[hh:mm:ss.zzz] ", the local time it
// arrived, in both forms. A character that the batch before left open is
// finished first, on the line it started.
void StampReceived(QPlainTextEdit* box, bool on);

// Keeps at most `characters` characters in the box from now on (0: no limit,
// as a new box has it). Past the limit, AppendReceived removes the oldest whole
// lines, in steps of an eighth of the limit; `trimmingStarts` runs when it
// first does so since the box was last emptied.
void LimitReceived(QPlainTextEdit* box, qsizetype characters, std::function<void()> trimmingStarts);

// Empties the box, and forgets a character left open by its last batch; the
// box follows its end again.
void ClearReceived(QPlainTextEdit* box);
