#pragma once
// Where the window's controls are in its client area, for the tests that
// drive the real program on a virtual display.
#include <QPoint>

constexpr QPoint kEdit1{120, 29};
constexpr QPoint kEdit2{196, 29};
constexpr QPoint kButton4{384, 29};
constexpr QPoint kShape2{61, 29};         // the connection indicator
constexpr QPoint kReceivePage{100, 62};   // the tab "接收区"
constexpr QPoint kSendPage{155, 62};      // the tab "发送区"
constexpr QPoint kMemo3{175, 190};
constexpr QPoint kMemo4{150, 130};
constexpr QPoint kButton3{272, 207};

// The window's status bar, its first panel, in the original layout.
constexpr QPoint kStatusBar{100, 298};

// In the workbench as it first opens, at its natural size.
namespace workbench {
constexpr QPoint kShape1{27, 29};     // the serial port's indicator
constexpr QPoint kButton1{136, 59};   // "打开串口", under the port box
constexpr QPoint kMemo1{162, 258};
constexpr QPoint kChkComHex{270, 457};
constexpr QPoint kMemo2{162, 555};
constexpr QPoint kButton2{368, 643};
} // namespace workbench
