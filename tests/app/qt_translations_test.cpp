// Qt's own texts in the window come in Chinese, from Qt's translations.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/qt_translations.h"

namespace {

// Loads Qt's Chinese translations into the running application, builds a text box's standard
// context menu and checks that each item's text holds at least one Han character.
TEST(AppQtTranslations, TheTextBoxesEditMenuIsInChinese)
{
    ASSERT_TRUE(LoadQtChinese(*QCoreApplication::instance()));
    QPlainTextEdit box;
    box.setPlainText(QStringLiteral("text"));
    // The caller owns the menu this call returns, so the unique_ptr deletes it.
    const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    // With no texts the loop below would check nothing and the test would pass.
    ASSERT_FALSE(texts.isEmpty());
    for (const QString& text : texts)
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; }))
            << text.toStdString();
}

} // namespace
