#include "app/status_bar.h"

#include <QApplication>
#include <QHBoxLayout>

namespace {

constexpr int kPanelWidths[] = {300, 50};

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent)
{
    setFont(QApplication::font()); // the platform's status-bar font, not the window's
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setFixedWidth(kPanelWidths[i]);
        layout->addWidget(panels_[i]);
    }
    layout->addStretch();
}

void TStatusBar::SetFirstPanelGrows(bool grows)
{
    QLabel* first = panels_[0];
    if (grows) {
        // No width of its own: the label's text is its least width. Tall
        // enough for Chinese from the start: the first status text does not
        // make the bar grow and the window's rows shift.
        first->setMinimumWidth(0);
        first->setMaximumWidth(QWIDGETSIZE_MAX);
        const QRect chinese = first->fontMetrics().boundingRect(QRect(), Qt::TextSingleLine, QStringLiteral("状态"));
        first->setMinimumHeight(chinese.height() + 2 * first->frameWidth());
    } else {
        first->setFixedWidth(kPanelWidths[0]);
        first->setMinimumHeight(0);
    }
    static_cast<QBoxLayout*>(layout())->setStretchFactor(first, grows ? 1 : 0);
}

void TStatusBar::SetPanelText(int panel, const QString& text) { panels_.at(panel)->setText(text); }

QString TStatusBar::PanelText(int panel) const { return panels_.at(panel)->text(); }
