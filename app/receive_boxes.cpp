// The receive boxes' long-run behaviour: a bound on the text each keeps, and
// "保存为…" in each box's context menu; "断线重连" in Memo3's. The boxes are
// read-only: a keystroke there would mix with the data; their text can be
// selected and copied with the keyboard and the mouse.
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>

#include <memory>

#include "app/form1.h"
#include "app/handler_guard.h"
#include "app/received_display.h"

namespace {

const QString kTrimmed = QStringLiteral("接收区已满，较早的数据已移除");

// The box's text as UTF-8; the system's reason when it cannot be written.
QString SaveText(const QPlainTextEdit* box, const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(box->toPlainText().toUtf8()) < 0 || !file.commit())
        return file.errorString();
    return QString();
}

} // namespace

void TForm1::WireReceiveBoxes()
{
    SetReceiveLimit(kDefaultReceiveLimit);
    for (QPlainTextEdit* box : {Memo1, Memo3}) {
        box->setReadOnly(true);
        box->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, Guarded(this, [this, box](const QPoint& at) {
                    std::unique_ptr<QMenu> menu(box->createStandardContextMenu(at));
                    menu->addSeparator();
                    connect(menu->addAction(QStringLiteral("保存为…")), &QAction::triggered, this,
                            Guarded(this, [this, box] { SaveReceivedAs(box); }));
                    AddSideOptionsToMenu(menu.get(), box);
                    if (box == Memo3)
                        AddReconnectItem(*menu);
                    menu->exec(box->viewport()->mapToGlobal(at));
                }));
    }
}

void TForm1::SetReceiveLimit(qsizetype characters)
{
    for (QPlainTextEdit* box : {Memo1, Memo3})
        LimitReceived(box, characters, [this] { StatusBar1->SetPanelText(0, kTrimmed); });
}

void TForm1::SaveReceivedAs(QPlainTextEdit* box)
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存为"), QString(),
                                                      QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    if (const QString reason = SaveText(box, path); !reason.isEmpty()) {
        QMessageBox notice(QMessageBox::Warning, QStringLiteral("提示"),
                           QStringLiteral("无法保存到 %1：%2").arg(path, reason), QMessageBox::Ok, this);
        notice.exec();
    }
}
