#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/modal_boxes.h"

int main(int argc, char** argv)
{
    // Test discovery runs during the build, where there is no display. The
    // screen is one a control room has, large enough for the workbench.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TCPCOM_TEST_SCREEN, 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    FailOnUnexpectedDialogs();
    return RUN_ALL_TESTS();
}
