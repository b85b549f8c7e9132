#include "tests/common/context_menu.h"

#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

// Triggers the item named by the path's last text, found through the
// submenus its other texts name.
bool Choose(QWidget* widget, const QStringList& path)
{
    bool found = false;
    QTimer chooser; // runs inside the menu's own event loop; gone with this call
    chooser.setSingleShot(true);
    QObject::connect(&chooser, &QTimer::timeout, [&found, &path] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            QList<QAction*> actions = menu->actions();
            for (const QString& submenu : path.first(path.size() - 1)) {
                const auto at = std::find_if(actions.begin(), actions.end(),
                                             [&](const QAction* a) { return a->menu() && a->text() == submenu; });
                actions = at == actions.end() ? QList<QAction*>() : (*at)->menu()->actions();
            }
            for (QAction* action : actions)
                if (action->text() == path.last()) {
                    found = true;
                    action->trigger();
                }
            menu->close();
        }
    });
    chooser.start(50);
    emit widget->customContextMenuRequested(QPoint(10, 10));
    return found;
}

} // namespace

bool ChooseFromContextMenu(QWidget* widget, const QString& item) { return Choose(widget, {item}); }

bool ChooseFromContextMenu(QWidget* widget, const QString& submenu, const QString& item)
{
    return Choose(widget, {submenu, item});
}
