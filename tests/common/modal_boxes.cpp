#include "tests/common/modal_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

std::vector<ShownBox> AnswerBoxes(const std::function<void()>& action)
{
    std::vector<ShownBox> shown;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown.push_back({box->windowTitle(), box->text()});
            box->done(QMessageBox::Ok);
        }
    });
    watcher.start();
    action();
    return shown;
}
