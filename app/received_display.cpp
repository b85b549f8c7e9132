#include "app/received_display.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextLayout>
#include <QTime>

#include <functional>
#include <utility>

#include "app/form1.h"
#include "app/hex_wrap.h"
#include "app/receive_follow.h"
#include "codec/received_text.h"

namespace {

// Lives inside its box, so what a batch left open goes with the box.
class ReceiveBoxState : public QObject {
    Q_OBJECT
public:
    explicit ReceiveBoxState(QPlainTextEdit* box) : QObject(box), follow(ReceiveFollow::Of(box)) {}
    ReceiveFollow& follow;
    ReceivedText received;
    ReceivedText sent; // what AppendSent shows
    std::optional<HexWrap> wrap; // for the box's font and line width
    qsizetype limit = 0;         // characters kept; 0: no limit
    std::function<void()> trimmingStarts;
    bool trimmed = false; // since the box was last emptied
    bool stamps = false;
};

ReceiveBoxState& StateOf(QPlainTextEdit* box)
{
    auto* state = box->findChild<ReceiveBoxState*>(QString(), Qt::FindDirectChildrenOnly);
    if (!state)
        state = new ReceiveBoxState(box);
    return *state;
}

// Every insert names its format: inserted without one, text takes the format
// of the character before it, and received text would go on in the colour of
// a send shown before it.
const QTextCharFormat& ReceivedFormat()
{
    static const QTextCharFormat plain;
    return plain;
}

const QTextCharFormat& SentFormat()
{
    static const QTextCharFormat sent = [] {
        QTextCharFormat format;
        format.setForeground(QColor(Qt::darkBlue));
        return format;
    }();
    return sent;
}

// A text box lays out a whole paragraph again on every insert into it, so a
// stream without line breaks (hex form, binary data) would cost more with
// every batch. A paragraph that grows to this size goes in piece by piece, and
// is parted where the box wraps a line anyway: the box looks the same, and an
// insert never lays out more than a few thousand characters again.
constexpr qsizetype kParagraphChars = 4096;
// Received lines, and lines of hex form, are gathered into paragraphs of about
// these sizes: large enough that the box has few paragraphs to keep, small
// enough that laying out the last one again for each batch costs little.
constexpr qsizetype kLinesParagraphChars = 512;
constexpr qsizetype kHexParagraphChars = 1024;

void SplitLongLastParagraph(QPlainTextEdit* box)
{
    const QTextBlock last = box->document()->lastBlock();
    if (last.length() < kParagraphChars)
        return;
    box->document()->documentLayout()->blockBoundingRect(last); // lays the paragraph out
    const QTextLayout* layout = last.layout();
    if (layout->lineCount() < 2)
        return;
    QTextCursor at(box->document());
    at.setPosition(last.position() + layout->lineAt(layout->lineCount() - 1).textStart());
    at.insertBlock();
}

// How many characters from `at` on go in before the open paragraph (the box's
// last one, continued by the piece) reaches kParagraphChars: all of them when
// the piece keeps breaking its lines.
qsizetype RoomBeforeLongParagraph(const QPlainTextEdit* box, const QString& piece, qsizetype at)
{
    qsizetype open = box->document()->lastBlock().length() - 1;
    for (qsizetype i = at; i < piece.size(); ++i) {
        open = piece[i] == u'\n' ? 0 : open + 1;
        if (open >= kParagraphChars)
            return std::max<qsizetype>(i + 1 - at, kParagraphChars / 2);
    }
    return piece.size() - at;
}

// A box on a page of the window that has not been shown yet has not had its
// size delivered: it would not wrap at all, and a long paragraph could not be
// parted. It gets its size now, as showing it would give it.
void TakePendingSize(QPlainTextEdit* box)
{
    for (QWidget* widget : {static_cast<QWidget*>(box), box->viewport()}) {
        if (!widget->testAttribute(Qt::WA_PendingResizeEvent))
            continue;
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resize(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resize);
    }
}

void InsertLaidOut(QPlainTextEdit* box, const QString& piece, const QTextCharFormat& format)
{
    QTextCursor end(box->document());
    for (qsizetype at = 0; at < piece.size();) {
        qsizetype n = std::min(RoomBeforeLongParagraph(box, piece, at), piece.size() - at);
        if (at + n < piece.size() && piece[at + n].isLowSurrogate())
            --n; // never part a surrogate pair
        end.movePosition(QTextCursor::End);
        end.insertText(piece.mid(at, n), format);
        SplitLongLastParagraph(box);
        at += n;
    }
}

// Hex form that goes on from a blank, or starts a paragraph, is parted at the
// line starts HexWrap works out from where the box's last line stands, so
// none of it has to be laid out now. Returns false, having inserted nothing,
// when the piece or the box's last line is not like that (a character that
// text batches left open, text before it on the line).
bool InsertHexForm(QPlainTextEdit* box, const QString& piece, std::optional<HexWrap>& wrap,
                   const QTextCharFormat& format)
{
    QTextDocument* document = box->document();
    const QTextBlock last = document->lastBlock();
    const int lastChars = last.length() - 1; // the document counts in int
    qsizetype open = lastChars;
    if (!IsHexForm(piece) || (open > 0 && document->characterAt(last.position() + lastChars - 1) != u' '))
        return false;
    document->documentLayout()->blockBoundingRect(last); // lays the last paragraph out
    const QTextLayout* layout = last.layout();
    const QTextLine line = layout->lineAt(layout->lineCount() - 1);
    if (!wrap || wrap->Font() != box->font() || wrap->LineWidth() != line.width())
        wrap.emplace(box->font(), line.width());
    qreal used = open > 0 ? line.naturalTextWidth() - wrap->Blank() : 0;

    // One insert for the whole piece: the box then lays out only what it shows.
    QString parted;
    parted.reserve(piece.size() + piece.size() / kHexParagraphChars + 1);
    for (qsizetype at = 0; at < piece.size(); at += 3) {
        const bool newLine = wrap->Add(piece[at], piece[at + 1], used);
        if ((newLine && open >= kHexParagraphChars) || open >= kParagraphChars) {
            parted += u'\n';
            open = 0;
            if (!newLine) { // a line longer than a paragraph: the pair starts one
                used = 0;
                wrap->Add(piece[at], piece[at + 1], used);
            }
        }
        parted += QStringView(piece).sliced(at, 3);
        open += 3;
    }
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    end.insertText(parted, format);
    return true;
}

// The box spends far more on a paragraph than on a line, so received line
// breaks go in as line breaks within a paragraph, and one ends the paragraph
// only once it holds kLinesParagraphChars; the box looks the same either way,
// and its text reads the same. Goes as far into the piece as it can without
// laying text out, and returns how far: it stops in a line that would make
// the paragraph too long.
qsizetype InsertLines(QPlainTextEdit* box, QStringView piece, const QTextCharFormat& format)
{
    qsizetype open = box->document()->lastBlock().length() - 1;
    QString lines = piece.toString();
    qsizetype at = 0;
    for (; at < lines.size(); ++at) {
        if (lines[at] != u'\n') {
            if (open >= kParagraphChars)
                break;
            ++open;
        } else if (open >= kLinesParagraphChars) {
            open = 0;
        } else {
            lines[at] = QChar::LineSeparator;
            ++open;
        }
    }
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(lines.first(at), format);
    return at;
}

void InsertAtEnd(QPlainTextEdit* box, const QString& piece, bool hex, ReceiveBoxState& state,
                 const QTextCharFormat& format = ReceivedFormat())
{
    TakePendingSize(box);
    if (hex && InsertHexForm(box, piece, state.wrap, format))
        return;
    for (qsizetype at = 0; at < piece.size();) {
        at += InsertLines(box, QStringView(piece).sliced(at), format);
        // A long line, up to its end, is parted where the box wraps it.
        qsizetype lineEnd = piece.indexOf(u'\n', at);
        if (lineEnd < 0)
            lineEnd = piece.size();
        InsertLaidOut(box, piece.sliced(at, lineEnd - at), format);
        at = lineEnd;
    }
}

// Past the limit, the oldest paragraphs go, down to 7/8 of it: a trim comes
// once per eighth of the limit received, so its cost is spread thin. A
// paragraph starts at a line break or, in a long line, where the box wraps it,
// so whole lines go. Returns how many characters went.
qsizetype TrimOldest(QPlainTextEdit* box, ReceiveBoxState& state)
{
    QTextDocument* document = box->document();
    const qsizetype excess = document->characterCount() - 1 - state.limit;
    if (state.limit <= 0 || excess <= 0)
        return 0;
    const QTextBlock cut = document->findBlock(int(excess + state.limit / 8));
    const int end = cut.next().isValid() ? cut.next().position() : cut.position();
    if (end == 0)
        return 0;
    QTextCursor oldest(document);
    oldest.setPosition(end, QTextCursor::KeepAnchor);
    oldest.removeSelectedText();
    if (!std::exchange(state.trimmed, true) && state.trimmingStarts)
        state.trimmingStarts();
    return end;
}

// Whether the box's last line has text on it.
bool LineOpen(const QPlainTextEdit* box)
{
    const QTextDocument* document = box->document();
    const int count = document->characterCount(); // with the closing paragraph separator
    const QChar last = count > 1 ? document->characterAt(count - 2) : QChar(QChar::LineSeparator);
    return last != QChar::LineSeparator && last != QChar::ParagraphSeparator;
}

// "[hh:mm:ss.zzz] " and the peer.
QString Stamp(QStringView peer)
{
    QString stamp = QStringLiteral("[");
    stamp += QTime::currentTime().toString(u"hh:mm:ss.zzz");
    stamp += QStringLiteral("] ");
    if (!peer.isEmpty()) {
        stamp += peer;
        stamp += u' ';
    }
    return stamp;
}

} // namespace

void StampReceived(QPlainTextEdit* box, bool on) { StateOf(box).stamps = on; }

void LimitReceived(QPlainTextEdit* box, qsizetype characters, std::function<void()> trimmingStarts)
{
    ReceiveBoxState& state = StateOf(box);
    state.limit = characters;
    state.trimmingStarts = std::move(trimmingStarts);
}

void AppendReceived(QPlainTextEdit* box, QByteArrayView batch, bool hex, QStringView peer)
{
    ReceiveBoxState& state = StateOf(box);
    const QString piece = hex ? state.received.Hex(batch) : state.received.Text(batch);
    state.follow.Before();
    // In place: the cost depends on the batch, not on the text already shown.
    const qsizetype carried = state.received.Carried();
    if (state.stamps && piece.size() > carried) {
        InsertAtEnd(box, piece.first(carried), false, state);
        InsertAtEnd(box, (LineOpen(box) ? QStringLiteral("\n") : QString()) + Stamp(peer), false, state);
        InsertAtEnd(box, piece.sliced(carried), hex, state);
    } else {
        InsertAtEnd(box, piece, hex, state);
    }
    state.follow.After(TrimOldest(box, state));
}

void AppendSent(QPlainTextEdit* box, QByteArrayView bytes, bool hex, QStringView peer)
{
    ReceiveBoxState& state = StateOf(box);
    const QString piece = hex ? state.sent.Hex(bytes) : state.sent.Text(bytes);
    if (piece.isEmpty())
        return;
    state.follow.Before();
    // A received character cannot wait for its second byte across the line.
    if (const QString open = state.received.Finish(); !open.isEmpty())
        InsertAtEnd(box, open, false, state);
    QString mark = LineOpen(box) ? QStringLiteral("\n→ ") : QStringLiteral("→ ");
    if (state.stamps)
        mark += Stamp(peer);
    InsertAtEnd(box, mark, false, state, SentFormat());
    InsertAtEnd(box, piece, hex, state, SentFormat());
    if (!piece.endsWith(u'\n'))
        InsertAtEnd(box, QStringLiteral("\n"), false, state, SentFormat());
    state.follow.After(TrimOldest(box, state));
}

void ClearReceived(QPlainTextEdit* box)
{
    box->clear();
    ReceiveBoxState& state = StateOf(box);
    state.received.Reset();
    state.sent.Reset();
    state.trimmed = false;
    state.follow.GoToEnd();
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
