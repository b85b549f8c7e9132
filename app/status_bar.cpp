#include "app/status_bar.h"

#include <QApplication>
#include <QHBoxLayout>

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent)
{
    setFont(QApplication::font()); // the platform's status-bar font, not the window's
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    const int widths[] = {300, 50};
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setFixedWidth(widths[i]);
        layout->addWidget(panels_[i]);
    }
    layout->addStretch();
}

void TStatusBar::SetPanelText(int panel, const QString& text) { panels_.at(panel)->setText(text); }

QString TStatusBar::PanelText(int panel) const { return panels_.at(panel)->text(); }
