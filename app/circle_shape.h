#pragma once
#include <QColor>
#include <QWidget>

// The round indicator beside a toggle: a filled circle with a thin outline.
class TShape : public QWidget {
public:
    explicit TShape(QWidget* parent);
    void SetBrushColor(const QColor& color);
    QColor BrushColor() const { return brush_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor brush_;
};

// The indicator colours the window uses.
inline const QColor clSilver{192, 192, 192};
inline const QColor clGreen{0, 128, 0};
