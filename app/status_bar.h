#pragma once
#include <QLabel>
#include <QWidget>

#include <array>

// The window's bottom bar: two panels, 300 and 50 pixels wide.
class TStatusBar : public QWidget {
public:
    explicit TStatusBar(QWidget* parent);
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;

private:
    std::array<QLabel*, 2> panels_{};
};
