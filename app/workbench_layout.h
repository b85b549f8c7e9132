#pragma once
// The workbench: the window's own controls arranged by Qt layouts instead of
// at fixed places. The serial panel stands beside the pages at its designed
// size, every control of the pages is in view, no text is cut off, and the
// window can grow: the receive boxes take most of the room, the send boxes the
// rest. Entering keeps each control's place and size limits; leaving takes the
// layouts away and puts them back, so the original layout returns pixel for
// pixel. No control is made, and only the network's receive and send boxes
// (GroupBox3, GroupBox4) leave their pages for the window while it lasts, so
// texts, selections, the focus and the tab order stay as they are.
#include <QRect>
#include <QSize>

#include <vector>

class QLayout;
class QWidget;
class TForm1;

// Hides a control that only the workbench shows: it appears when the
// workbench is entered and goes again when it is left.
void ShowInWorkbenchOnly(QWidget* widget);

class WorkbenchLayout {
public:
    explicit WorkbenchLayout(TForm1& form) : form_(form) {}

    bool Active() const { return !kept_.empty(); }
    // Lays the controls out; the window's least size is then the one that
    // shows every control whole. Nothing happens when already active.
    void Enter();
    // Back to the places the controls had before Enter.
    void Leave();

private:
    struct Kept {
        QWidget* widget;
        QWidget* parent;
        bool hidden;
        QRect geometry;
        QSize minimum;
        QSize maximum;
    };
    void LayOut();
    void KeepPlaces(const QLayout* layout);
    void Keep(QWidget* widget);
    QSize DesignedSize(const QWidget* widget) const;
    void SizeControls();

    TForm1& form_;
    std::vector<Kept> kept_;
    std::vector<QWidget*> laidOut_; // the widgets given a layout, the window first
    int pageShown_ = 0; // PageControl1's page when the workbench was entered
};
