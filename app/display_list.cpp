/*
 * Keeps a row for each connection it is told of and shows the rows through a Qt table model.
 * Connected, Sent and Gone feed it from outside; a timer runs Refresh, which compares the rows
 * with the server's connections and removes old ones. A row is live while its display pointer is
 * set, and Leave is the one place that clears it. A change inside a row is followed by RowChanged,
 * so attached views redraw.
 */
#include "app/display_list.h"

#include <QHeaderView>
#include <QTimer>

#include <algorithm>

#include "codec/cp936_codec.h"
#include "network/server_socket.h"

namespace {

// The state comes second, where it stays in view beside the address.
enum Column { cAddress, cState, cSince, cMessage, cSentAt, cWaiting, cColumns };

constexpr int kRefreshMs = 1000;

QString TimeText(const QDateTime& time) { return time.isValid() ? time.toString(u"HH:mm:ss") : QString(); }

// What the page says about a display that went.
QString GoneText(TDropReason reason)
{
    switch (reason) {
    case TDropReason::drNone: break;
    case TDropReason::drReset: return QStringLiteral("连接被重置");
    case TDropReason::drTimeout: return QStringLiteral("超时");
    case TDropReason::drKeepalive: return QStringLiteral("保活超时");
    case TDropReason::drSendError: return QStringLiteral("发送出错");
    }
    return QStringLiteral("已断开");
}

} // namespace

DisplayTable::DisplayTable(const TServerSocket& server, std::chrono::milliseconds keepGone, QObject* parent)
    : QAbstractTableModel(parent), server_(server), keepGone_(keepGone)
{
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { Refresh(); });
    // A keepGone below a second shortens the interval to match: 200 ms ticks every 200 ms, while
    // the default minute ticks every 1000 ms.
    timer->start(std::min<int>(kRefreshMs, int(keepGone_.count())));
}

void DisplayTable::Connected(TCustomWinSocket* display)
{
    // A connection the server let go without an event may share the address.
    for (Row& row : rows_)
        if (row.display == display)
            Leave(row, GoneText(TDropReason::drNone));
    // The model must announce the insert before rows_ changes; first and last are both the new
    // row's index, 2 when two rows exist.
    beginInsertRows({}, int(rows_.size()), int(rows_.size()));
    rows_.push_back({display, display->PeerEndpoint(), QDateTime::currentDateTime(), {}, {}, 0,
                     QStringLiteral("已连接"), {}});
    endInsertRows();
}

void DisplayTable::Sent(QStringView endpoint, QByteArrayView message)
{
    // Only live rows match, since a gone row may still be listed under the same endpoint.
    const auto row = std::find_if(rows_.begin(), rows_.end(),
                                  [&](const Row& r) { return r.display && r.endpoint == endpoint; });
    if (row == rows_.end())
        return;
    // A new decoder for each message, so half a character at the end of one cannot spill into the
    // next.
    row->message = Cp936StreamDecoder().Decode(message).trimmed();
    row->sentAt = QDateTime::currentDateTime();
    row->waiting = row->display->BytesToWrite();
    RowChanged(int(row - rows_.begin()));
}

void DisplayTable::Gone(TCustomWinSocket* display)
{
    // The socket must still exist here, because its DropReason is read.
    for (Row& row : rows_)
        if (row.display == display)
            Leave(row, GoneText(display->DropReason()));
}

void DisplayTable::Leave(Row& row, const QString& state)
{
    row.display = nullptr;
    row.waiting = 0;
    row.state = state;
    row.goneFor.start();
    // The index comes from the row's position in memory, so row must be an element of rows_ and
    // not a copy.
    RowChanged(int(&row - rows_.data()));
}

void DisplayTable::Refresh()
{
    std::vector<TCustomWinSocket*> live;
    live.reserve(server_.ConnectionCount());
    for (int i = 0; i < server_.ConnectionCount(); ++i)
        live.push_back(server_.ConnectionAt(i));
    for (int i = 0; i < int(rows_.size()); ++i) {
        Row& row = rows_[i];
        // The pointer is at first only compared with the live ones; BytesToWrite is called on it
        // below once it is known to be among them.
        if (row.display && std::find(live.begin(), live.end(), row.display) == live.end())
            Leave(row, GoneText(TDropReason::drNone)); // the server was stopped
        else if (row.display && row.display->BytesToWrite() != row.waiting) {
            row.waiting = row.display->BytesToWrite();
            RowChanged(i);
        }
    }
    // Goes backwards so that an erase moves only rows already visited: removing row 3 shifts row 4
    // into its place.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        // goneFor is started only when a row leaves, so display is tested first.
        if (rows_[i].display || rows_[i].goneFor.elapsed() < keepGone_.count())
            continue;
        beginRemoveRows({}, i, i);
        rows_.erase(rows_.begin() + i);
        endRemoveRows();
    }
}

void DisplayTable::RowChanged(int row) { emit dataChanged(index(row, 0), index(row, cColumns - 1)); }

int DisplayTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int DisplayTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cColumns; }

QVariant DisplayTable::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const Row& row = rows_.at(index.row());
    switch (index.column()) {
    case cAddress: return row.endpoint;
    case cSince: return row.since.toString(u"yyyy-MM-dd HH:mm:ss");
    case cMessage: return row.message;
    case cSentAt: return TimeText(row.sentAt);
    case cWaiting: return row.display ? QVariant(row.waiting) : QVariant();
    case cState: return row.state;
    default: return {};
    }
}

QVariant DisplayTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    // In the order of Column, whose values index it.
    static const QString titles[cColumns] = {
        QStringLiteral("地址"),     QStringLiteral("状态"),     QStringLiteral("连接时间"),
        QStringLiteral("最后发送"), QStringLiteral("发送时间"), QStringLiteral("待发字节"),
    };
    return titles[section];
}

DisplayList::DisplayList(DisplayTable* table, QWidget* parent) : QTableView(parent)
{
    setModel(table);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
}
