#include "app/handler_guard.h"

#include <QApplication>
#include <QMessageBox>

void ShowHandlerError(QWidget* parent, const std::exception& error)
{
    QMessageBox::critical(parent, QApplication::applicationName(), QString::fromUtf8(error.what()),
                          QMessageBox::Ok);
}
