#pragma once
#include <QWidget>

#include <array>
#include <functional>

class ElidedLabel;
class QProgressBar;
class QPushButton;

// The window's bottom bar: two panels, 300 and 50 pixels wide. A text longer
// than its panel is shown with its middle elided, whole in the tooltip.
class TStatusBar : public QWidget {
public:
    explicit TStatusBar(QWidget* parent);
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;
    // Whether the first panel takes the bar's spare width and is never
    // narrower than its text, or keeps its 300 pixels.
    void SetFirstPanelGrows(bool grows);
    // The second panel wide enough for `widest` and for its text, or, with
    // no text given, at its 50 pixels.
    void SetSecondPanelFits(const QString& widest);

    // -- file send progress --
    // A progress bar with a cancel button after the panels, hidden until shown;
    // `permille` of the bar is filled.
    void ShowProgress(int permille);
    void HideProgress();
    bool ProgressShown() const;
    // The cancel button, or "取消发送" in the bar's context menu.
    std::function<void()> OnCancel;
    // -- end file send progress --

private:
    std::array<ElidedLabel*, 2> panels_{};
    QProgressBar* progress_;
    QPushButton* cancel_;
};
