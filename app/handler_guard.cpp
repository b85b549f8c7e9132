/*
 * Shows a caught exception's text, read as UTF-8, in a critical box titled with the application's
 * name.
 */
#include "app/handler_guard.h"

#include <QApplication>
#include <QMessageBox>

void ShowErrorBox(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QApplication::applicationName(), text, QMessageBox::Ok);
}

void ShowHandlerError(QWidget* parent, const std::exception& error)
{
    ShowErrorBox(parent, QString::fromUtf8(error.what()));
}
