// The port list after COM1..COM9, read from a device folder the test makes
// (TCPCOM_DEVICE_ROOT): the devices are pseudo-terminals standing in for USB
// adapters and UARTs, since a test cannot make real ones. Its tooltips, and
// how the workbench shows long names.
#include <QComboBox>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "app/form1.h"
#include "app/preferences.h"
#include "serial/comm.h"
#include "serial/port_list.h"
#include "tests/common/config_home.h"
#include "tests/common/modal_boxes.h"
#include "tests/common/saved_variable.h"
#include "tests/serial/pty_pair.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 5000;

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A device root with /dev, /run/udev/data and /sys/class/tty of its own.
struct DeviceRoot {
    QTemporaryDir folder;
    SavedVariable saved{"TCPCOM_DEVICE_ROOT"};
    DeviceRoot()
    {
        qputenv("TCPCOM_DEVICE_ROOT", folder.path().toLocal8Bit());
        fs::create_directories(Dev());
    }
    fs::path Root() const { return folder.path().toStdString(); }
    fs::path Dev() const { return Root() / "dev"; }
    // A device node stand-in: a link to the pseudo-terminal.
    void Device(const std::string& name, const PtyPair& pty) const { fs::create_symlink(pty.Name(), Dev() / name); }
    void ById(const std::string& name, const std::string& tty) const
    {
        fs::create_directories(Dev() / "serial/by-id");
        fs::create_symlink("../../" + tty, Dev() / "serial/by-id" / name);
    }
    void Udev(const PtyPair& pty, const std::string& properties) const
    {
        struct stat st {};
        ::stat(pty.Name().c_str(), &st);
        WriteFile(Root() / "run/udev/data" / ("c" + std::to_string(major(st.st_rdev)) + ":" +
                                               std::to_string(minor(st.st_rdev))),
                  properties);
    }
    void Uart(const std::string& name, int type) const
    {
        std::ofstream(Dev() / name).put('\0');
        WriteFile(Root() / "sys/class/tty" / name / "type", std::to_string(type) + "\n");
    }
};

TEST(SerialPortList, ListsLinksByIdNamesAdaptersAndRealUartsInThatOrder)
{
    ConfigHome home;
    DeviceRoot root;
    PtyPair ftdi, cdc, other, gps;
    root.Device("ttyUSB0", ftdi);
    root.Device("ttyUSB1", other);
    root.Device("ttyACM0", cdc);
    root.ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    root.ById("usb-gone-if00", "ttyUSB7"); // left behind by a device that went
    root.Udev(ftdi, "S:serial/by-id/x\nE:ID_VENDOR=FTDI\nE:ID_MODEL=FT232R_USB_UART\nE:ID_SERIAL_SHORT=A50285BI\n");
    root.Uart("ttyS0", 4);
    root.Uart("ttyS1", 0);
    std::ofstream(root.Dev() / "ttyS2").put('\0'); // no driver information
    home.Link("COM1", ftdi.Name());
    home.Link("gps", gps.Name());
    home.Link("COM12", gps.Name());

    const fs::path dev = root.Dev();
    const std::vector<SerialPortItem> expected = {
        {"gps", (home.Ports() / "gps").string(), ""},
        {"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (ttyUSB0)",
         (dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0").string(), "FTDI FT232R_USB_UART (A50285BI)"},
        {"ttyUSB1", (dev / "ttyUSB1").string(), ""},
        {"ttyACM0", (dev / "ttyACM0").string(), ""},
        {"ttyS0", (dev / "ttyS0").string(), ""},
    };
    EXPECT_EQ(ListSerialPorts(DeviceFolders::FromEnvironment()), expected);
}

TEST(SerialPortList, NothingToReadGivesNothing)
{
    ConfigHome home;
    DeviceRoot root;
    fs::remove_all(root.Dev());
    EXPECT_TRUE(ListSerialPorts(DeviceFolders::FromEnvironment()).empty());
}

struct Window {
    ConfigHome home;
    DeviceRoot root;
    TForm1 form;
    QStringList Items() const
    {
        QStringList items;
        for (int i = 0; i < form.ComboBox1->count(); ++i)
            items << form.ComboBox1->itemText(i);
        return items;
    }
    bool Shows(const QStringList& items) const
    {
        return QTest::qWaitFor([&] { return Items() == items; }, kWaitMs);
    }
};

const QStringList kComs = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"};

TEST(SerialPortChoice, FollowsLinksAsTheyComeAndGoAndKeepsTheChosenOneMarked)
{
    Window w;
    EXPECT_EQ(w.Items(), kComs);
    EXPECT_EQ(w.form.ComboBox1->currentText(), "COM1");

    PtyPair gps;
    w.home.Link("gps", gps.Name());
    EXPECT_TRUE(w.Shows(kComs + QStringList{"gps"})) << w.Items().join(',').toStdString();
    EXPECT_EQ(w.form.ComboBox1->currentText(), "COM1") << "a new device changes no choice";

    // Chosen and opened by its name.
    w.form.ComboBox1->setCurrentIndex(9);
    EXPECT_TRUE(AnswerBoxes([&] { w.form.Button1->click(); }).empty());
    ASSERT_TRUE(w.form.Comm1->Opened());
    gps.Write("fix");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.form.Memo1->toPlainText() == "fix"; }, kWaitMs));

    fs::remove(w.home.Ports() / "gps");
    EXPECT_TRUE(w.Shows(kComs + QStringList{QStringLiteral("gps（已移除）")}));
    EXPECT_EQ(w.form.ComboBox1->currentIndex(), 9) << "still chosen";

    w.form.Button1->click(); // closed
    w.form.ComboBox1->setCurrentIndex(0);
    w.form.ComboBox1->activated(0);
    EXPECT_TRUE(w.Shows(kComs)) << "another choice lets it go";
}

TEST(SerialPortChoice, AnAdapterPluggedInLaterAppearsByItsByIdName)
{
    Window w;
    PtyPair adapter;
    w.root.Device("ttyUSB0", adapter);
    EXPECT_TRUE(w.Shows(kComs + QStringList{"ttyUSB0"}));
    w.root.ById("usb-Prolific_PL2303-if00-port0", "ttyUSB0"); // by-id and its folders come after the node
    const QString byId = QStringLiteral("usb-Prolific_PL2303-if00-port0 (ttyUSB0)");
    EXPECT_TRUE(w.Shows(kComs + QStringList{byId})) << w.Items().join(',').toStdString();
}

// The ports folder, or a folder above it, removed or moved away and made
// anew: a link put into the new folder is listed as before.
TEST(SerialPortChoice, ListsLinksInAPortsFolderMadeAnew)
{
    Window w;
    PtyPair gps;
    const fs::path ports = w.home.Ports();
    const fs::path program = ports.parent_path(); // $XDG_CONFIG_HOME/tcpcom
    const struct {
        const char* name;
        fs::path folder;
        bool moved; // renamed, else removed with all it holds
    } cases[] = {
        {"ports folder removed", ports, false},
        {"tcpcom folder removed", program, false},
        {"tcpcom folder moved away", program, true},
        {"config home removed", program.parent_path(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.home.Link("gps", gps.Name());
        ASSERT_TRUE(w.Shows(kComs + QStringList{"gps"})) << w.Items().join(',').toStdString();
        if (c.moved)
            fs::rename(c.folder, c.folder.string() + ".old");
        else
            fs::remove_all(c.folder);
        ASSERT_TRUE(w.Shows(kComs)) << "gone with its folder: " << w.Items().join(',').toStdString();
        fs::create_directories(ports);
        w.home.Link("gps", gps.Name());
        EXPECT_TRUE(w.Shows(kComs + QStringList{"gps"})) << w.Items().join(',').toStdString();
    }
}

// Each item's tooltip names it whole with the device it leads to through
// every link, and what udev knows of it; the box's tooltip is the chosen
// item's.
TEST(SerialPortChoice, TooltipsNameEachItemWholeWithTheDeviceItLeadsTo)
{
    Window w;
    PtyPair adapter, uart;
    w.home.Link("COM2", uart.Name());
    w.root.Udev(adapter, "E:ID_VENDOR=FTDI\nE:ID_MODEL=FT232R_USB_UART\nE:ID_SERIAL_SHORT=A50285BI\n");
    w.root.Device("ttyUSB0", adapter);
    w.root.ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    const QString byId = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (ttyUSB0)");
    ASSERT_TRUE(w.Shows(kComs + QStringList{byId})) << w.Items().join(',').toStdString();

    QComboBox* box = w.form.ComboBox1;
    const auto tip = [box](int item) { return box->itemData(item, Qt::ToolTipRole).toString(); };
    EXPECT_EQ(tip(9), byId + "\n" + QString::fromStdString(adapter.Name()) + "\nFTDI FT232R_USB_UART (A50285BI)");
    EXPECT_EQ(tip(1), "COM2\n" + QString::fromStdString(uart.Name()));
    EXPECT_EQ(box->toolTip(), tip(0));
    for (const int item : {9, 1}) {
        box->setCurrentIndex(item);
        EXPECT_EQ(box->toolTip(), tip(item));
    }
}

// A plain combo box beside ComboBox1 showing only `text`, at its size.
QImage Showing(const QComboBox* box, const QString& text)
{
    QComboBox twin(box->parentWidget());
    twin.addItem(text);
    twin.setGeometry(box->geometry());
    return twin.grab().toImage();
}

// In the workbench the port box shows a common adapter's by-id name whole, and
// a longer one with its middle elided, the model's start and the port's end
// in view. The original layout keeps the box's designed place.
TEST(SerialPortChoice, TheWorkbenchShowsByIdNamesWholeOrWithoutTheirMiddle)
{
    Window w;
    PtyPair ftdi, cp2102;
    w.root.Device("ttyUSB0", ftdi);
    w.root.Device("ttyUSB1", cp2102);
    w.root.ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    w.root.ById("usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_Controller_7c4f2d9e3a1b5c6d8e0f-if00-port0", "ttyUSB1");
    const QString common = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (ttyUSB0)");
    const QString longer =
        QStringLiteral("usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_Controller_7c4f2d9e3a1b5c6d8e0f-if00-port0 (ttyUSB1)");
    ASSERT_TRUE(w.Shows(kComs + QStringList{common, longer})) << w.Items().join(',').toStdString();
    QComboBox* box = w.form.ComboBox1;
    const QRect designed = box->geometry();

    w.form.ShowLayout(WindowLayout::Workbench); // laid out, not shown: grab() paints the box alone
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    const int room = field.width() - 2; // the label stands a pixel inside the field
    EXPECT_GE(room, box->fontMetrics().horizontalAdvance(common));
    box->setCurrentIndex(9);
    EXPECT_TRUE(box->grab().toImage() == Showing(box, common));
    box->setCurrentIndex(10);
    const QString elided = box->fontMetrics().elidedText(longer, Qt::ElideMiddle, room);
    EXPECT_NE(elided, longer) << "the box does not grow with the names";
    EXPECT_TRUE(elided.startsWith("usb-Silicon_Labs") && elided.endsWith("port0 (ttyUSB1)")) << elided.toStdString();
    EXPECT_TRUE(box->grab().toImage() == Showing(box, elided));

    w.form.ShowLayout(WindowLayout::Original);
    EXPECT_EQ(box->geometry(), designed);
}

} // namespace
