#include "app/received_display.h"

#include <QPlainTextEdit>
#include <QTextCursor>

#include "app/form1.h"
#include "app/received_text.h"

namespace {

// Lives inside its box, so what a batch left open goes with the box.
class ReceiveBoxState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ReceivedText received;
};

ReceivedText& StateOf(QPlainTextEdit* box)
{
    auto* state = box->findChild<ReceiveBoxState*>(QString(), Qt::FindDirectChildrenOnly);
    if (!state)
        state = new ReceiveBoxState(box);
    return state->received;
}

} // namespace

void AppendReceived(QPlainTextEdit* box, QByteArrayView batch, bool hex, TextGranularity)
{
    ReceivedText& received = StateOf(box);
    const QString piece = hex ? received.Hex(batch) : received.Text(batch);
    if (!piece.isEmpty()) {
        // Insert in place: the cost depends on the batch, not on the text
        // already in the box.
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        end.insertText(piece);
    }
    box->moveCursor(QTextCursor::End);
    box->ensureCursorVisible();
}

void ClearReceived(QPlainTextEdit* box)
{
    box->clear();
    StateOf(box).Reset();
}

void TForm1::Button5Click(QObject* Sender)
{
    switch (Sender->property("Tag").toInt()) {
    case 1:
        ClearReceived(Memo1);
        break;
    case 2:
        ClearReceived(Memo3);
        break;
    default:
        break;
    }
}

#include "received_display.moc"
