#include "tests/e2e/e2e_fixture.h"

#include <QDeadlineTimer>
#include <QTest>

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kWaitMs = 20000;

// What xcb hands over to be freed with free().
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    // The names asked for are the window manager's, a few letters long.
    const auto length = static_cast<std::uint16_t>(std::strlen(name));
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, length, name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

Connection Connect(const QString& display)
{
    return Connection(xcb_connect(display.toLatin1().constData(), nullptr), &xcb_disconnect);
}

// Waits for the next event of the given type; nullptr when none came in time.
Reply<xcb_generic_event_t> NextEvent(xcb_connection_t* connection, uint8_t type)
{
    const QDeadlineTimer deadline(kWaitMs);
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!deadline.hasExpired()) {
        Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection), &std::free);
        if (event && (event->response_type & 0x7f) == type)
            return event;
        if (!event)
            ::poll(&readable, 1, int(deadline.remainingTime()));
    }
    return {nullptr, &std::free};
}

} // namespace

void E2EFixture::SetUp()
{
    ASSERT_TRUE(directory_.isValid());
    // Xvfb picks a free display and writes its number to the given descriptor.
    // Without -noreset it resets itself whenever its last client leaves (the
    // program, or an xdotool between two starts), and refuses whoever comes
    // in the meantime.
    xvfb_.start(QStringLiteral("Xvfb"),
                {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    ASSERT_TRUE(xvfb_.waitForStarted(kWaitMs));
    QByteArray number;
    const QDeadlineTimer deadline(kWaitMs);
    while (!number.contains('\n') && !deadline.hasExpired() && xvfb_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) // at most kWaitMs
        number += xvfb_.readAllStandardOutput();
    ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display";
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    StartProgram();
}

void E2EFixture::StartProgram()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program_.setProcessEnvironment(environment);
    program_.setWorkingDirectory(directory_.path());
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_.start(QStringLiteral(TCPCOM_BINARY), arguments_);
    ASSERT_TRUE(program_.waitForStarted(kWaitMs));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window_ = Xdotool({"search", "--name", QStringLiteral("TCP-COM调试工具")}).section(u'\n', 0, 0);
            return !window_.isEmpty();
        },
        kWaitMs))
        << "no window";
    // The window is mapped and takes clicks once its geometry can be read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowSize().isValid(); }, kWaitMs));
}

void E2EFixture::TearDown()
{
    if (program_.state() != QProcess::NotRunning) {
        program_.kill();
        program_.waitForFinished(kWaitMs);
    }
    if (xvfb_.state() != QProcess::NotRunning) {
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(kWaitMs)) {
            xvfb_.kill();
            xvfb_.waitForFinished(kWaitMs);
        }
    }
}

QString E2EFixture::Xdotool(const QStringList& args)
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    xdotool.setProcessEnvironment(environment);
    xdotool.start(QStringLiteral("xdotool"), args);
    xdotool.waitForFinished(kWaitMs);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

void E2EFixture::ClickAt(int x, int y)
{
    Xdotool({"mousemove", "--window", window_, QString::number(x), QString::number(y), "click", "1"});
}

void E2EFixture::Keys(const QStringList& keys) { Xdotool(QStringList{"key"} + keys); }

void E2EFixture::TypeInto(int x, int y, const QString& text)
{
    ClickAt(x, y);
    Keys({"ctrl+a"});
    Xdotool({"type", text});
}

QSize E2EFixture::WindowSize()
{
    // "Geometry: 506x308" is the last line of getwindowgeometry.
    const QString line = Xdotool({"getwindowgeometry", window_}).section(u'\n', -1).trimmed();
    if (!line.startsWith(QLatin1String("Geometry: ")))
        return {};
    const QStringList size = line.mid(10).split(u'x');
    return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
}

QImage E2EFixture::Screenshot()
{
    QProcess import;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    import.setProcessEnvironment(environment);
    import.start(QStringLiteral("import"), {"-window", window_, "png:-"});
    import.waitForFinished(kWaitMs);
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

void E2EFixture::SendCloseRequest()
{
    // There is no window manager here: send the close request it would send.
    const Connection owner = Connect(display_);
    xcb_connection_t* connection = owner.get();
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_.toUInt();
    message.type = Atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Checked: the answer comes once the server has passed the message on. A
    // request only flushed is lost now and then when the connection closes
    // right after it.
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                                             reinterpret_cast<const char*>(&message))),
        &std::free);
    EXPECT_FALSE(error) << "X error " << int(error->error_code);
}

bool E2EFixture::CloseWindowAndWaitForExit()
{
    SendCloseRequest();
    program_.waitForFinished(kWaitMs);
    return program_.state() == QProcess::NotRunning;
}

QString E2EFixture::ClipboardText()
{
    // Asks the clipboard's owner for its text as UTF-8, as a program pasting does.
    const Connection owner = Connect(display_);
    xcb_connection_t* connection = owner.get();
    if (xcb_connection_has_error(connection)) {
        ADD_FAILURE() << "no connection to " << display_.toStdString();
        return {};
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t requestor = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    const xcb_atom_t property = Atom(connection, "TCPCOM_TEST_PASTE");
    xcb_convert_selection(connection, requestor, Atom(connection, "CLIPBOARD"), utf8, property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    // The owner (or the server, when there is none) answers with the
    // property it wrote the text to, none when it has no text.
    const Reply<xcb_generic_event_t> event = NextEvent(connection, XCB_SELECTION_NOTIFY);
    if (!event) {
        ADD_FAILURE() << "the clipboard gave no answer";
        return {};
    }
    if (reinterpret_cast<const xcb_selection_notify_event_t*>(event.get())->property == XCB_NONE)
        return {};
    const Reply<xcb_get_property_reply_t> text(
        xcb_get_property_reply(connection, xcb_get_property(connection, 1, requestor, property, utf8, 0, UINT32_MAX / 4),
                               nullptr),
        &std::free);
    if (!text)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(text.get())),
                             xcb_get_property_value_length(text.get()));
}
