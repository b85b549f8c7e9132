#pragma once
#include <QLabel>

// A label of one line whose text never widens it: a text longer than its
// room is shown with its middle elided, and whole in the tooltip.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The label's text, and the tooltip when it does not fit.
    void SetText(const QString& text);
    bool Elided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect TextRect() const;
    void ShowWholeInToolTip();
};
