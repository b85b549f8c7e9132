#include "app/form1.h"
#include "parking/car_park_queries.h"
#include "parking/space_figures.h"
#include "parking/space_message.h"

namespace {

// Ticks of Timer1 since the last send step: 0 to 10, one for the whole process.
int CountdownTicks = 0;

const QString kCountFailed = QStringLiteral("车位统计失败，未发送。");

} // namespace

// One count-and-send run: total from the total field, vehicles inside from the
// database, occupied and free shown, the free count sent to every client of the
// TCP server. A count that cannot be had is shown in the status bar and nothing
// is sent: a display never gets an invented number.
void TForm1::SendSpaceCount()
{
    try {
        // The car park's own figure (the field decides). Only over a live
        // connection: a run tries to connect once, for the count, so a dead
        // server holds the window up for one login time-out, not two.
        if (Conn.Connected()) {
            try {
                ReadSpaceSetting(vMycarcomerecordbaseexec);
            } catch (const std::exception&) {
            }
        }

        const std::optional<int> total = TotalSpaces(DBNumberEditEh1->Value());
        if (!total)
            return;

        qint64 occupied = 0;
        try {
            occupied = CountVehiclesInside(vMycarcomerecordbaseexec);
        } catch (const std::exception&) {
            StatusBar1->SetPanelText(0, kCountFailed);
            return;
        }
        if (StatusBar1->PanelText(0) == kCountFailed)
            StatusBar1->SetPanelText(0, QString());

        const qint64 free = FreeSpaces(*total, occupied);
        DBNumberEditEh2->SetValue(double(occupied));
        DBNumberEditEh3->SetValue(double(free));

        const QByteArray message = SpaceCountMessage(free);
        const int count = ServerSocket1->ConnectionCount();
        for (int i = 0; i < count; ++i)
            ServerSocket1->ConnectionAt(i)->SendString(message);
    } catch (const std::exception&) {
        // A run ends silently where it fails.
    }
}

void TForm1::Button7Click(QObject*)
{
    SendSpaceCount();
}

// One tick: ten ticks count "9" down to "0" on Label25, the eleventh counts and
// sends with the timer off, then starts it anew.
void TForm1::Timer1Timer(QObject*)
{
    if (CountdownTicks == 10) {
        CountdownTicks = 0;
        Timer1->stop();
        SendSpaceCount();
        Timer1->start();
        return;
    }
    ++CountdownTicks;
    Label25->setText(QString::number(10 - CountdownTicks));
    Label25->repaint();
}
