// ComboBox1's list: COM1 to COM9 first, as always, then the serial devices the
// machine has now, which it follows as they are plugged in and out. The chosen
// item never changes by itself: one whose device went away stays chosen,
// marked absent, until the operator chooses another.
#include <QAbstractItemView>
#include <QSignalBlocker>

#include "app/form1.h"
#include "serial/port_list.h"
#include "serial/port_watch.h"

namespace {

constexpr int kComItems = 9; // COM1..COM9
constexpr int kAbsentRole = Qt::UserRole + 1;
const QString kAbsent = QStringLiteral("（已移除）");

void AddItem(QComboBox* box, const SerialPortItem& port)
{
    box->addItem(QString::fromStdString(port.name), QString::fromStdString(port.device));
    if (!port.about.empty())
        box->setItemData(box->count() - 1, QString::fromStdString(port.about), Qt::ToolTipRole);
}

} // namespace

void TForm1::WirePortList()
{
    PortWatcher = new PortWatch(DeviceFolders::FromEnvironment(), this);
    PortWatcher->OnChange = [this] {
        RefreshPortList();
        ReopenLostPort();
    };
    // Another choice lets an absent item go.
    connect(ComboBox1, &QComboBox::activated, this, [this] { RefreshPortList(); });
    RefreshPortList();
}

void TForm1::RefreshPortList()
{
    const std::vector<SerialPortItem> ports = ListSerialPorts(DeviceFolders::FromEnvironment());
    const QSignalBlocker quiet(ComboBox1);
    const int chosen = ComboBox1->currentIndex();
    const bool listed = chosen >= kComItems;
    const QString chosenName = listed ? ComboBox1->itemText(chosen).remove(kAbsent) : QString();
    const QString chosenDevice = listed ? ComboBox1->itemData(chosen).toString() : QString();
    while (ComboBox1->count() > kComItems)
        ComboBox1->removeItem(kComItems);
    for (const SerialPortItem& port : ports)
        AddItem(ComboBox1, port);
    if (!listed)
        return;
    int again = ComboBox1->findData(chosenDevice);
    if (again < 0) {
        ComboBox1->addItem(chosenName + kAbsent, chosenDevice);
        again = ComboBox1->count() - 1;
        ComboBox1->setItemData(again, true, kAbsentRole);
    }
    ComboBox1->setCurrentIndex(again);
    ComboBox1->view()->setMinimumWidth(ComboBox1->view()->sizeHintForColumn(0));
}

QString TForm1::ChosenPortDevice() const
{
    const QString device = ComboBox1->currentData().toString();
    return device.isEmpty() ? ComboBox1->currentText() : device;
}
