// ComboBox1's list: COM1 to COM9 first, as always, then the serial devices the
// machine has now, which it follows as they are plugged in and out. The chosen
// item never changes by itself: one whose device went away stays chosen,
// marked absent, until the operator chooses another. Each item's tooltip, and
// the box's for the chosen one, gives its whole name and the device it leads
// to; a name too long for the box loses its middle, not its end.
#include <QAbstractItemView>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>

#include <filesystem>

#include "app/form1.h"
#include "serial/port_list.h"
#include "serial/port_names.h"
#include "session/serial_session.h"

namespace {

constexpr int kComItems = 9; // COM1..COM9
constexpr int kAbsentRole = Qt::UserRole + 1;
const QString kAbsent = QStringLiteral("（已移除）");

// The whole name, the device it leads to (through any links) and what udev
// says of it, a line each.
QString ToolTip(const QString& name, const std::string& device, const std::string& about = {})
{
    std::error_code error;
    const std::filesystem::path leadsTo = std::filesystem::canonical(device, error);
    QStringList lines{name, QString::fromStdString(error ? device : leadsTo.string())};
    if (!about.empty())
        lines << QString::fromStdString(about);
    return lines.join(u'\n');
}

void AddItem(QComboBox* box, const SerialPortItem& port)
{
    const QString name = QString::fromStdString(port.name);
    box->addItem(name, QString::fromStdString(port.device));
    box->setItemData(box->count() - 1, ToolTip(name, port.device, port.about), Qt::ToolTipRole);
}

// The box's own tooltip: the chosen item's.
void ShowChosenToolTip(QComboBox* box) { box->setToolTip(box->currentData(Qt::ToolTipRole).toString()); }

// Draws a combo box's chosen text with its middle elided when the text field
// is too narrow for it: a by-id name keeps its maker and its port.
class MiddleElided : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (element != CE_ComboBoxLabel || !box || box->editable) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionComboBox elided(*box);
        // The label stands 1 pixel inside the field on each side.
        const int room = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget).width() - 2;
        elided.currentText = box->fontMetrics.elidedText(box->currentText, Qt::ElideMiddle, room);
        QProxyStyle::drawControl(element, &elided, painter, widget);
    }
};

} // namespace

void TForm1::WirePortList()
{
    auto* style = new MiddleElided;
    style->setParent(this); // made after Panel1, the window's child outlives ComboBox1
    ComboBox1->setStyle(style);
    // Its place gives its width, never its longest name (the workbench's
    // window would follow the devices); the list is as wide as its names.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Serial->OnDevicesChanged = [this] { RefreshPortList(); };
    // Another choice lets an absent item go.
    connect(ComboBox1, &QComboBox::activated, this, [this] { RefreshPortList(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ShowChosenToolTip(ComboBox1); });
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
    for (int i = 0; i < kComItems; ++i) { // a COMn link may lead elsewhere now
        const QString name = ComboBox1->itemText(i);
        ComboBox1->setItemData(i, ToolTip(name, DevicePath(name.toStdString(), PortsFolder())), Qt::ToolTipRole);
    }
    while (ComboBox1->count() > kComItems)
        ComboBox1->removeItem(kComItems);
    for (const SerialPortItem& port : ports)
        AddItem(ComboBox1, port);
    if (listed) {
        int again = ComboBox1->findData(chosenDevice);
        if (again < 0) {
            ComboBox1->addItem(chosenName + kAbsent, chosenDevice);
            again = ComboBox1->count() - 1;
            ComboBox1->setItemData(again, true, kAbsentRole);
            ComboBox1->setItemData(again, ToolTip(chosenName + kAbsent, chosenDevice.toStdString()), Qt::ToolTipRole);
        }
        ComboBox1->setCurrentIndex(again);
    }
    ComboBox1->view()->setMinimumWidth(ComboBox1->view()->sizeHintForColumn(0)); // whole names in the list
    ShowChosenToolTip(ComboBox1);
}

QString TForm1::ChosenPortDevice() const
{
    const QString device = ComboBox1->currentData().toString();
    return device.isEmpty() ? ComboBox1->currentText() : device;
}
