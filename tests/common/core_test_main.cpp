#include <QCoreApplication>
#include <gtest/gtest.h>

// The engines' tests: Qt's event loop without a window or a display.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
