// The receive boxes' context menu: "保存为…" saves a box's text as UTF-8.
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

#include "app/form1.h"
#include "app/received_display.h"
#include "tests/common/modal_boxes.h"

namespace {

const QString kSaveAs = QStringLiteral("保存为…");

// The texts of the menu a right click on the box opens.
QStringList ContextMenuOf(QPlainTextEdit* box)
{
    QStringList texts;
    QTimer::singleShot(50, [&texts] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                texts << action->text();
            menu->close();
        }
    });
    emit box->customContextMenuRequested(QPoint(10, 10));
    return texts;
}

TEST(AppReceiveBoxes, EachBoxsContextMenuOffersSaveAsBesideTheUsualItems)
{
    TForm1 form;
    form.show();
    for (QPlainTextEdit* box : {form.Memo1, form.Memo3}) {
        const QStringList texts = ContextMenuOf(box);
        EXPECT_TRUE(texts.contains(kSaveAs)) << texts.join(u'|').toStdString();
        EXPECT_GT(texts.size(), 3) << "the box's own items stay";
    }
}

TEST(AppReceiveBoxes, SaveAsWritesTheBoxTextAsUtf8)
{
    TForm1 form;
    form.show();
    QTemporaryDir folder;
    const struct {
        QPlainTextEdit* box;
        QByteArray received;
        bool hex;
    } cases[] = {
        {form.Memo1, "\xB3\xB5\xCE\xBB 0567\r\nline two\r\n", false},
        {form.Memo3, "\x00\xFF\x41", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        AppendReceived(c.box, c.received, c.hex);
        const QString path = folder.filePath(QStringLiteral("saved %1.txt").arg(++n));
        EXPECT_TRUE(AnswerBoxes([&] { form.SaveReceivedAs(c.box); }, path).empty());
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(saved.readAll(), c.box->toPlainText().toUtf8());
    }
    EXPECT_EQ(QFile(folder.filePath(QStringLiteral("saved 1.txt"))).size(),
              QByteArray("车位 0567\nline two\n").size()); // UTF-8, plain line breaks

    // Cancelled: nothing written, nothing shown.
    EXPECT_TRUE(AnswerBoxes([&] { form.SaveReceivedAs(form.Memo1); }).empty());
}

TEST(AppReceiveBoxes, AFileThatCannotBeWrittenShowsTheSystemsReason)
{
    TForm1 form;
    form.show();
    QTemporaryDir folder;
    const QString notAFolder = folder.filePath(QStringLiteral("plain file"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const QString path = notAFolder + QStringLiteral("/saved.txt");
    const std::vector<ShownBox> boxes = AnswerBoxes([&] { form.SaveReceivedAs(form.Memo1); }, path);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));
    EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << boxes[0].text.toStdString();
}

} // namespace
