#include "app/status_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "app/elided_label.h"

namespace {

constexpr int kPanelWidths[] = {300, 50};
// The file send's bar and button fit in the room the panels leave in the
// original layout's 506 pixels.
constexpr int kProgressWidth = 100;
constexpr int kCancelWidth = 40;

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent)
{
    setFont(QApplication::font()); // the platform's status-bar font, not the window's
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(2);
    for (int i = 0; i < 2; ++i) {
        panels_[i] = new ElidedLabel(this);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setFixedWidth(kPanelWidths[i]);
        layout->addWidget(panels_[i]);
    }
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(kProgressWidth);
    progress_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(progress_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        const QAction* cancel = menu.addAction(QStringLiteral("取消发送"));
        if (menu.exec(progress_->mapToGlobal(at)) == cancel && OnCancel)
            OnCancel();
    });
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setFixedWidth(kCancelWidth);
    cancel_->setFocusPolicy(Qt::NoFocus);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (OnCancel)
            OnCancel();
    });
    for (QWidget* w : {static_cast<QWidget*>(progress_), static_cast<QWidget*>(cancel_)}) {
        w->hide();
        layout->addWidget(w);
    }
    layout->addStretch();
}

void TStatusBar::SetSecondPanelFits(const QString& widest)
{
    QLabel* second = panels_[1];
    if (!widest.isEmpty()) {
        const int margins = 2 * second->frameWidth() + second->fontMetrics().horizontalAdvance(u' ');
        second->setMinimumWidth(second->fontMetrics().horizontalAdvance(widest) + margins);
        second->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        second->setFixedWidth(kPanelWidths[1]);
    }
}

void TStatusBar::ShowProgress(int permille)
{
    progress_->setValue(permille);
    if (progress_->isHidden()) {
        // As tall as the panels: the bar never grows for them.
        const int height = panels_[0]->height();
        for (QWidget* w : {static_cast<QWidget*>(progress_), static_cast<QWidget*>(cancel_)}) {
            w->setMaximumHeight(height);
            w->show();
        }
    }
}

void TStatusBar::HideProgress()
{
    progress_->hide();
    cancel_->hide();
}

bool TStatusBar::ProgressShown() const { return !progress_->isHidden(); }

void TStatusBar::SetFirstPanelGrows(bool grows)
{
    QLabel* first = panels_[0];
    if (grows) {
        // No width of its own, and no text widens it. Tall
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

void TStatusBar::SetPanelText(int panel, const QString& text) { panels_.at(panel)->SetText(text); }

QString TStatusBar::PanelText(int panel) const { return panels_.at(panel)->text(); }
