#include "tests/common/modal_boxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

std::vector<ShownBox> AnswerBoxes(const std::function<void()>& action, const QString& fileName)
{
    std::vector<ShownBox> shown;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&shown, &fileName] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown.push_back({box->windowTitle(), box->text()});
            box->done(QMessageBox::Ok);
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            if (fileName.isEmpty()) {
                files->reject();
            } else {
                files->selectFile(fileName);
                static_cast<QDialog*>(files)->accept(); // as the dialog's own button does
            }
        }
    });
    watcher.start();
    action();
    return shown;
}
