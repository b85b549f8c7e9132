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
    // Whether the first panel takes the bar's spare width and is never
    // narrower than its text, or keeps its 300 pixels.
    void SetFirstPanelGrows(bool grows);

private:
    std::array<QLabel*, 2> panels_{};
};
