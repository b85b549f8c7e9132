/*
 * Answers or rejects modal dialogs from timers, which keep firing in a dialog's own event loop
 * while the code that opened it is blocked. AnswerBoxes handles the dialogs of one action; the
 * application-wide watcher stands back while the answering count is above zero.
 */
#include "tests/common/modal_boxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A count, not a flag, so that the end of a nested call does not end the outer one.
int answering = 0; // AnswerBoxes calls under way

} // namespace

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
                // accept is protected in QFileDialog but public in QDialog; being virtual, it
                // still runs the file dialog's version.
                static_cast<QDialog*>(files)->accept(); // as the dialog's own button does
            }
        }
    });
    watcher.start();
    ++answering;
    action();
    --answering;
    return shown;
}

void FailOnUnexpectedDialogs()
{
    // The application owns the timer, so it must exist before this call.
    auto* watcher = new QTimer(QCoreApplication::instance());
    watcher->setInterval(50);
    QObject::connect(watcher, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || answering > 0)
            return;
        const auto* box = qobject_cast<QMessageBox*>(dialog);
        ADD_FAILURE() << "a dialog the test did not expect: " << dialog->windowTitle().toStdString()
                      << (box ? ": " + box->text().toStdString() : std::string());
        dialog->reject();
    });
    watcher->start();
}
