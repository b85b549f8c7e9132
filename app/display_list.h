#pragma once
// The displays of the TCP server as the window lists them: each connected
// display with the time it connected, the last message sent to it and when,
// and the bytes still waiting for it. A display that went stays listed for a
// while with the reason it was dropped, or "已断开" when it left in order.
#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTableView>

#include <chrono>
#include <vector>

class TCustomWinSocket;
class TServerSocket;

class DisplayTable : public QAbstractTableModel {
public:
    static constexpr std::chrono::milliseconds kKeepGone = std::chrono::minutes(1);

    // Lists the connections of `server`; a display that went stays `keepGone`.
    explicit DisplayTable(const TServerSocket& server, std::chrono::milliseconds keepGone = kKeepGone,
                          QObject* parent = nullptr);

    // The server took the display.
    void Connected(TCustomWinSocket* display);
    // The message went to the display at `endpoint`.
    void Sent(QStringView endpoint, QByteArrayView message);
    // The display is leaving, inside its disconnect event.
    void Gone(TCustomWinSocket* display);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        TCustomWinSocket* display; // nullptr once gone
        QString endpoint;
        QDateTime since;
        QString message;
        QDateTime sentAt;
        qint64 waiting = 0;
        QString state;
        QElapsedTimer goneFor;
    };
    // Each second: the bytes waiting, displays the server let go without an
    // event, and gone ones kept long enough.
    void Refresh();
    void Leave(Row& row, const QString& state);
    void RowChanged(int row);

    const TServerSocket& server_;
    std::chrono::milliseconds keepGone_;
    std::vector<Row> rows_;
};

// The table of displays; the workbench's page "显示屏" and the original
// layout's dialog both show one.
class DisplayList : public QTableView {
public:
    explicit DisplayList(DisplayTable* table, QWidget* parent = nullptr);
};
