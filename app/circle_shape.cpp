/*
 * Paints a circle that fits the widget, repainting on a colour change.
 */
#include "app/circle_shape.h"

#include <QPainter>

TShape::TShape(QWidget* parent) : QWidget(parent), brush_(clSilver) {}

void TShape::SetBrushColor(const QColor& color)
{
    if (brush_ == color)
        return;
    brush_ = color;
    update();
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(brush_);
    // Leaves room for the outline: at 20 by 17, d is 16.
    const int d = std::min(width(), height()) - 1;
    p.drawEllipse(QRectF(0.5, 0.5, d, d));
}
