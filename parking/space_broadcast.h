#pragma once
// The space-count broadcast, without a window: the countdown of 11 ticks and
// the count-and-send runs. A run takes the total, counts the vehicles inside
// on the worker thread, and back on this object's thread shows the figures
// and sends the space-count message to every connection of the TCP server,
// in accept order. Runs never overlap: a run asked for while one is in flight
// comes once, right after it. The window and the service without a window
// both drive one of these and show what it reports.
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "network/connection.h"
#include "parking/space_count_cycle.h"
#include "parking/space_count_worker.h"

class NetworkSession;

class SpaceBroadcast : public QObject {
public:
    // Sends through the session's TCP server, to every display it has.
    explicit SpaceBroadcast(NetworkSession& network);

    // What a run reads when it starts: the total field's value and the
    // connection string.
    std::function<std::optional<double>()> Total;
    std::function<QString()> ConnectionString;

    // What a run reports, in this order. A count that failed sends nothing and
    // leaves the figures alone: a display never gets an invented number.
    std::function<void(const QString& error)> OnCountFailed;
    std::function<void(qint64 occupied, qint64 free)> OnCounted; // before the sends
    // The digit a display tick of the countdown shows.
    std::function<void(int digit)> OnCountdown;

    // The countdown's timer (1000 ms ticks, switched by the TCP server's start
    // and stop) and one tick of it; the send step runs the count.
    QTimer* Timer() { return cycle_.Timer(); }
    void Tick() { cycle_.Tick(); }
    // The server was started (on) or stopped (off): the countdown follows.
    void Switch(bool on) { cycle_.Switch(on); }

    // A display that connects gets the last message at once, when a count
    // succeeded within the last cycle, instead of waiting for the next one.
    // Off unless the site asks for it. A display greeted within the last
    // second is left out of a run that sends it the same message again.
    bool GreetNewDisplays = false;
    // The server took a new display.
    void DisplayConnected(TCustomWinSocket* display);

    // While a file goes to the server's connections (held), a run's message
    // waits, the newest only, and goes to every display once the file is
    // through (released): a message never lands among a file's bytes.
    // OnHeld says that one waits.
    void Hold(bool held);
    std::function<void()> OnHeld;

    // Whether the database answers, found on the count's thread so that the
    // caller never waits for it; `done` runs on this object's thread.
    void CheckDatabase(const QString& connectionString, std::function<void(bool connected)> done)
    {
        worker_.Check(connectionString, std::move(done));
    }

    // One run now, or one more right after the run in flight.
    void Run();
    bool Busy() const { return running_; }
    // How long the run in flight has taken so far; zero when none runs.
    std::chrono::milliseconds RunningFor() const;

    // Since the start: messages queued for displays, and good counts that had
    // to open the database connection anew after it was lost or dropped.
    qint64 MessagesSent() const { return messagesSent_; }
    qint64 DatabaseReconnects() const { return reconnects_; }

private:
    void Start();
    void Counted(int total, const VehicleCount& count);
    void SendToAll(qint64 occupied, qint64 free, const QByteArray& message);
    void Sent(qint64 occupied, qint64 free, int displays);
    void Finish();
    void Send(TCustomWinSocket* display, const QByteArray& message);
    bool JustGreetedWith(TCustomWinSocket* display, const QByteArray& message) const;

    NetworkSession& network_;
    SpaceCountCycle cycle_;
    SpaceCountWorker worker_;
    bool running_ = false;
    bool again_ = false;
    QElapsedTimer runStarted_;  // of the run in flight
    QString connectionString_; // the run in flight counts with it
    QByteArray lastMessage_;   // of the last good count
    QElapsedTimer lastGood_;   // since the last good count
    // The displays greeted within the last second, with what they got.
    struct Greeted {
        TCustomWinSocket* display;
        QByteArray message;
        QElapsedTimer since;
    };
    std::vector<Greeted> greeted_;
    bool held_ = false;
    // A run's figures and message that wait for the file to be through.
    struct Waiting {
        qint64 occupied;
        qint64 free;
        QByteArray message;
    };
    std::optional<Waiting> waiting_;
    // For the log: the figures last sent, and counts failed since.
    std::optional<std::pair<qint64, qint64>> lastFigures_;
    int failures_ = 0;
    qint64 messagesSent_ = 0;
    qint64 reconnects_ = 0;
};
