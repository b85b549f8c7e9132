#pragma once
// The real window for the parking tests: its count runs on a SQLite file, its
// TCP server listens on a loopback port of its own, and plain sockets on
// 127.0.0.1 stand for the guidance displays.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/form1.h"
#include "tests/network/loopback_peer.h"
#include "tests/parking/test_databases.h"

class ParkingWindowTest : public testing::Test {
protected:
    ParkingWindowTest();

    // TCP Server mode, started with Button4 on a port of the system's choice;
    // Timer1 is stopped again so that only the test makes runs.
    void StartServer();
    // Connects displays and waits until the server has accepted each of them.
    void ConnectDisplays(int count);
    // Replaces the vehicles in TC_Inoutls by `inside` cars inside and 3 gone.
    void SetVehiclesInside(int inside);
    // Stops the server with Button4 and returns all that each display got.
    std::vector<QByteArray> StopAndCollect();

    SqliteDatabase db_;
    TForm1 form_;
    std::vector<std::unique_ptr<RawPeer>> displays_;
};

// Waits until the broadcast has no run in flight or waiting.
void WaitForRuns(TForm1& form);
// Presses "发送车位" and waits until its run has ended.
void SendAndWait(TForm1& form);

// What each control that the operator can read shows, for checking that a
// text appears nowhere on screen.
QStringList ScreenTexts(const QWidget& window);
