/*
 * Draws the text itself, elided in the middle, when it is wider than TextRect, and otherwise
 * leaves the painting to QLabel. Elided decides for both the painting and the tooltip, so the two
 * agree.
 */
#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {}

void ElidedLabel::SetText(const QString& text)
{
    // setText alone would leave the old tooltip in place until the next resize.
    setText(text);
    ShowWholeInToolTip();
}

// Where the label draws its text: inside the frame and the margins, after
// the indent a framed label takes when none is set.
QRect ElidedLabel::TextRect() const
{
    const int lead = indent() >= 0 ? indent() : frameWidth() > 0 ? fontMetrics().horizontalAdvance(u'x') / 2 : 0;
    return contentsRect().adjusted(margin() + lead, margin(), -margin(), -margin());
}

bool ElidedLabel::Elided() const { return fontMetrics().horizontalAdvance(text()) > TextRect().width(); }

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize whole = QLabel::minimumSizeHint();
    // The space around the text plus one ellipsis: a width of 100 with 90 for text and an ellipsis
    // of 12 gives 22.
    return {width() - TextRect().width() + fontMetrics().horizontalAdvance(QStringLiteral("…")), whole.height()};
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    if (!Elided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = TextRect();
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()),
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    ShowWholeInToolTip();
}

void ElidedLabel::ShowWholeInToolTip() { setToolTip(Elided() ? text() : QString()); }
