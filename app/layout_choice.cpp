// The window's two layouts, the original one and the workbench: the status
// bar's context menu offers both, Ctrl+Shift+L switches between them, and the
// choice is remembered in the preferences with the workbench's place.
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

#include <algorithm>

#include "app/automation_panel.h"
#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/preferences.h"
#include "app/workbench_layout.h"

namespace {

const QKeySequence kSwitchKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_L);
// What a window manager's frame and a desktop panel may take of a screen.
constexpr QSize kFrameRoom(16, 64);

WindowLayout Other(WindowLayout layout)
{
    return layout == WindowLayout::Workbench ? WindowLayout::Original : WindowLayout::Workbench;
}

// Moves the window so that its middle is `centre`, its top left corner kept
// on the screen.
void CentreOn(QWidget& window, QPoint centre)
{
    QRect place(QPoint(), window.size());
    place.moveCenter(centre);
    if (const QScreen* screen = window.screen()) {
        const QRect available = screen->availableGeometry();
        place.moveTopLeft({std::max(place.left(), available.left()), std::max(place.top(), available.top())});
    }
    window.move(place.topLeft());
}

// The screen that shows most of `geometry`; none when no screen shows any.
const QScreen* ScreenOf(const QRect& geometry)
{
    const QScreen* best = nullptr;
    qint64 most = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry() & geometry;
        if (const qint64 area = qint64(shown.width()) * shown.height(); !shown.isEmpty() && area > most) {
            best = screen;
            most = area;
        }
    }
    return best;
}

// `geometry` no larger than the screen's free area (but not below the
// window's least size), and moved into it: a window larger than its screen
// would cost memory for what nobody sees.
QRect FittedTo(const QScreen& screen, const QRect& geometry, QSize least)
{
    const QRect available = screen.availableGeometry();
    QRect fitted(geometry.topLeft(), geometry.size().boundedTo(available.size()).expandedTo(least));
    const auto into = [](int at, int size, int start, int room) {
        return size <= room ? std::clamp(at, start, start + room - size) : start;
    };
    fitted.moveLeft(into(fitted.left(), fitted.width(), available.left(), available.width()));
    fitted.moveTop(into(fitted.top(), fitted.height(), available.top(), available.height()));
    return fitted;
}

// The title bar's Maximise button. A window on screen takes it in place:
// setWindowFlags would hide the window and show it again, which costs it its
// activation and the focus.
void SetMaximizable(QWidget& window, bool maximizable)
{
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowMaximizeButtonHint, maximizable);
    if (QWindow* handle = window.windowHandle()) {
        window.overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window.setWindowFlags(flags);
    }
}

// The window's natural size, held to its screen (less room for a title bar
// and a panel), though never below its least size.
QSize FittingSize(const QWidget& window)
{
    QSize size = window.sizeHint();
    if (const QScreen* screen = window.screen())
        size = size.boundedTo(screen->availableGeometry().size() - kFrameRoom);
    return size.expandedTo(window.minimumSizeHint());
}

} // namespace

void TForm1::WireLayoutChoice()
{
    Workbench = std::make_unique<WorkbenchLayout>(*this);
    connect(new QShortcut(kSwitchKeys, this), &QShortcut::activated, this,
            Guarded(this, [this] { ChooseLayout(Other(Layout())); }));
    StatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StatusBar1, &QWidget::customContextMenuRequested, this, Guarded(this, [this](const QPoint& at) {
                QMenu menu(this);
                const std::pair<WindowLayout, QString> items[] = {
                    {WindowLayout::Original, QStringLiteral("原始布局")},
                    {WindowLayout::Workbench, QStringLiteral("工作台布局")},
                };
                for (const auto& [layout, text] : items) {
                    QAction* item = menu.addAction(text);
                    item->setData(int(layout));
                    item->setCheckable(true);
                    item->setChecked(layout == Layout());
                    if (layout != Layout())
                        item->setShortcut(kSwitchKeys); // shown beside it, to be learnt
                }
                menu.addSeparator();
                connect(menu.addAction(QStringLiteral("计数清零")), &QAction::triggered, this,
                        Guarded(this, [this] { ResetCounters(); }));
                if (Layout() == WindowLayout::Original) // the workbench has its page
                    connect(menu.addAction(QStringLiteral("显示屏…")), &QAction::triggered, this,
                            Guarded(this, [this] { ShowDisplaysDialog(); }));
                AddAutomationItem(menu);
                if (const QAction* chosen = menu.exec(StatusBar1->mapToGlobal(at)); chosen && chosen->data().isValid())
                    ChooseLayout(WindowLayout(chosen->data().toInt()));
            }));
}

void TForm1::SetPreferences(Preferences* preferences)
{
    Prefs = preferences;
    if (!Prefs)
        return;
    ApplySideOptions();
    ApplyLinePreferences();
    SetReconnect(Prefs->Reconnect());
}

void TForm1::OfferWorkbench()
{
    WorkbenchOffered = true;
    ShowCounters();
}

WindowLayout TForm1::Layout() const
{
    return Workbench->Active() ? WindowLayout::Workbench : WindowLayout::Original;
}

void TForm1::ChooseLayout(WindowLayout layout)
{
    ShowLayout(layout);
    if (Prefs)
        Prefs->SetLayout(layout);
}

// The workbench comes back where it was last left, else at its natural size
// centred where the window stands; the original layout centred where the
// workbench stood.
void TForm1::ShowLayout(WindowLayout layout)
{
    if (layout == Layout())
        return;
    const QPoint centre = geometry().center();
    if (layout == WindowLayout::Workbench) {
        if (AutomationDialog) { // its panel moves into the workbench
            AutomationDialog->close();
            AutomationShown = true;
        }
        Workbench->Enter();
        ShowAutomationPanel(AutomationShown);
        WorkbenchOffered = false; // found
        ShowCounters();
        ShowCountdown();
        ShowUdpPeer(!Edit3->isHidden());
        SetMaximizable(*this, true);
        const std::optional<WindowPlace> place = Prefs ? Prefs->WorkbenchPlace() : std::nullopt;
        if (const QScreen* screen = place ? ScreenOf(place->geometry) : nullptr) {
            setGeometry(FittedTo(*screen, place->geometry, minimumSize()));
            if (place->maximized)
                setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            resize(FittingSize(*this));
            CentreOn(*this, centre);
        }
    } else {
        RememberWorkbenchPlace();
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        Workbench->Leave();
        Automation->hide();
        ShowCounters();
        ShowCountdown();
        ShowUdpPeer(!Edit3->isHidden());
        SetMaximizable(*this, false);
        CentreOn(*this, centre);
    }
}

// The workbench keeps its height and its place as far as its screen allows.
void TForm1::WidenWorkbench()
{
    if (Layout() != WindowLayout::Workbench || isMaximized() || isFullScreen())
        return;
    layout()->activate();
    const QRect wanted(geometry().topLeft(), QSize(std::max(width(), FittingSize(*this).width()), height()));
    const QScreen* shown = screen();
    setGeometry(shown ? FittedTo(*shown, wanted, minimumSize()) : wanted);
}

void TForm1::RememberWorkbenchPlace()
{
    if (!Prefs || Layout() != WindowLayout::Workbench)
        return;
    const QRect geometry = normalGeometry();
    const QScreen* shown = ScreenOf(geometry);
    Prefs->SetWorkbenchPlace({shown ? FittedTo(*shown, geometry, minimumSize()) : geometry, isMaximized()});
}
