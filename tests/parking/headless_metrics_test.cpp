// The broadcast without a window with --metrics: the program as a child
// process on a SQLite car park, a display on loopback, and /metrics fetched
// over HTTP on 127.0.0.1 and checked by Prometheus's own promtool; requests
// that HTTP servers must refuse or close on, sent over plain connections; and
// peers that would make the program hold what they send.
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <memory>
#include <vector>

#include "base/unique_fd.h"
#include "tests/network/loopback_peer.h"
#include "tests/parking/loopback_display.h"
#include "tests/parking/metrics_program.h"
#include "tests/parking/program_process.h"
#include "tests/parking/test_databases.h"
#include "tests/parking/written_settings.h"

namespace {

constexpr int kCycleWaitMs = 12000; // a cycle is 11 s: the countdown and the count
constexpr int kAnswerWaitMs = 10000;
// AddressSanitizer holds freed memory back for a while (its quarantine), so
// that a program's resident memory grows with all it made, held or not.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kResidentMemoryShowsWhatIsHeld = false;
#else
constexpr bool kResidentMemoryShowsWhatIsHeld = true;
#endif

struct Answer {
    int status = 0; // 0: no HTTP answer
    QByteArray contentType;
    QByteArray body;
    qint64 length = -1; // Content-Length, -1 when not given
};

Answer Fetch(quint16 port, const QByteArray& verb, const QString& path)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    // HEAD through its own call: as a custom verb the reply would wait for
    // the body that the length names.
    std::unique_ptr<QNetworkReply> reply(verb == "HEAD" ? manager.head(request)
                                                        : manager.sendCustomRequest(request, verb));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(kAnswerWaitMs))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll(),
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()};
}

// The sample of a series without labels, or nothing.
std::optional<double> Sample(const QByteArray& text, const QByteArray& name)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(name + ' '))
            return line.mid(name.size() + 1).toDouble();
    return std::nullopt;
}

// What `promtool check metrics` says of the text: empty when it finds nothing
// wrong.
QString PromtoolProblems(const QString& promtool, const QByteArray& text)
{
    QProcess check;
    check.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!check.waitForStarted())
        return QStringLiteral("promtool did not start");
    check.write(text);
    check.closeWriteChannel();
    if (!check.waitForFinished(kAnswerWaitMs))
        return QStringLiteral("promtool did not finish");
    const QString said = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0)
        return QString();
    return QStringLiteral("exit %1: %2").arg(check.exitCode()).arg(said);
}

// The statuses of the answers in what came back on a connection, in order;
// interim answers (100 Continue) left out.
std::vector<int> FinalStatuses(const QByteArray& answers)
{
    std::vector<int> statuses;
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.1 ([2-5][0-9][0-9]) "),
                                               QRegularExpression::MultilineOption);
    for (auto match = statusLine.globalMatch(QString::fromLatin1(answers)); match.hasNext();)
        statuses.push_back(match.next().captured(1).toInt());
    return statuses;
}

// A scraper that sends requests one after another on one connection and
// never reads the answers.
class UnreadingScraper {
public:
    explicit UnreadingScraper(quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A send gives up after a second in which nothing more went out.
        const timeval patience{1, 0};
        ::setsockopt(fd_.Get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        connected_ = ::connect(fd_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    bool Connected() const { return connected_; }

    // Sends until all is sent or the program stops taking it; returns how
    // much went out.
    qint64 Send(const QByteArray& bytes)
    {
        qint64 sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_.Get(), bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        return sent;
    }

private:
    UniqueFd fd_;
    bool connected_ = false;
};

// The program on a car park with 5 of 1000 spaces free, serving its metrics.
struct ParkingHeadlessMetrics : testing::Test, MetricsProgram {
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartServing()); }
};

TEST_F(ParkingHeadlessMetrics, ServesTheBroadcastsFiguresAsTheyGrowAndPromtoolAcceptsThem)
{
    const std::unique_ptr<QTcpSocket> display = ConnectDisplay(port);
    ASSERT_TRUE(program->WaitForLine(QRegularExpression(QStringLiteral(" 1 connected$")), kCycleWaitMs));

    // Before the first count: the display, no cycle, no figures yet.
    const Answer before = Fetch(metricsPort, "GET", QStringLiteral("/metrics"));
    ASSERT_EQ(before.status, 200);
    EXPECT_EQ(before.contentType, "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_EQ(Sample(before.body, "tcpcom_displays_connected"), 1.0);
    EXPECT_EQ(Sample(before.body, "tcpcom_cycles_total"), 0.0);
    EXPECT_EQ(Sample(before.body, "tcpcom_free_spaces"), std::nullopt) << before.body.toStdString();
    EXPECT_EQ(Sample(before.body, "tcpcom_last_good_count_timestamp_seconds"), std::nullopt);
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    EXPECT_GT(Sample(before.body, "process_start_time_seconds").value_or(0), now - 60);
    EXPECT_GT(Sample(before.body, "process_resident_memory_bytes").value_or(0), 1 << 20);
    EXPECT_GT(Sample(before.body, "process_open_fds").value_or(0), 3);

    // Two cycles: each counts and sends once to the display.
    ASSERT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220005>"));
    const Answer first = Fetch(metricsPort, "GET", QStringLiteral("/metrics"));
    ASSERT_EQ(ReadBytes(*display, 10, kCycleWaitMs), QByteArray("/P0220005>"));
    const Answer second = Fetch(metricsPort, "GET", QStringLiteral("/metrics"));
    for (const Answer* after : {&first, &second}) {
        ASSERT_EQ(after->status, 200);
        EXPECT_EQ(Sample(after->body, "tcpcom_free_spaces"), 5.0) << after->body.toStdString();
        EXPECT_EQ(Sample(after->body, "tcpcom_occupied_spaces"), 995.0);
        EXPECT_EQ(Sample(after->body, "tcpcom_count_failures_total"), 0.0);
        EXPECT_EQ(Sample(after->body, "tcpcom_database_reconnects_total"), 0.0);
        EXPECT_GE(Sample(after->body, "tcpcom_last_good_count_timestamp_seconds").value_or(0), now - 1);
    }
    EXPECT_EQ(Sample(first.body, "tcpcom_cycles_total"), 1.0);
    EXPECT_EQ(Sample(first.body, "tcpcom_messages_sent_total"), 1.0);
    EXPECT_EQ(Sample(second.body, "tcpcom_cycles_total"), 2.0);
    EXPECT_EQ(Sample(second.body, "tcpcom_messages_sent_total"), 2.0);
    EXPECT_GT(Sample(second.body, "tcpcom_last_good_count_timestamp_seconds"),
              Sample(first.body, "tcpcom_last_good_count_timestamp_seconds"));

    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        GTEST_SKIP() << "promtool is missing (Debian's prometheus package; scripts/install installs it)";
    for (const Answer* answer : {&before, &second})
        EXPECT_EQ(PromtoolProblems(promtool, answer->body), QString()) << answer->body.toStdString();
}

// The port only reports: GET and HEAD of /metrics, nothing else.
TEST_F(ParkingHeadlessMetrics, AnswersOnlyGetAndHeadOfMetrics)
{
    const struct {
        QByteArray verb;
        const char* path;
        int status;
        bool body;
    } cases[] = {
        {"GET", "/metrics", 200, true},
        {"GET", "/metrics?name[]=tcpcom_cycles_total", 200, true},
        {"HEAD", "/metrics", 200, false},
        {"GET", "/", 404, true},
        {"GET", "/metric", 404, true},
        {"GET", "/metrics/", 404, true},
        {"GET", "/metrics/x", 404, true},
        {"GET", "/quit", 404, true},
        {"POST", "/metrics", 405, true},
        {"PUT", "/metrics", 405, true},
        {"DELETE", "/metrics", 405, true},
        {"POST", "/stop", 404, true},
    };
    for (const auto& c : cases) {
        const std::string name = c.verb.toStdString() + ' ' + c.path;
        const Answer answer = Fetch(metricsPort, c.verb, QString::fromLatin1(c.path));
        EXPECT_EQ(answer.status, c.status) << name;
        EXPECT_EQ(answer.body.contains("tcpcom_cycles_total"), c.status == 200 && c.body) << name;
        // HEAD names the length a GET would get.
        if (c.status == 200) {
            EXPECT_GT(answer.length, 0) << name;
        }
        if (c.body) {
            EXPECT_EQ(answer.length, answer.body.size()) << name;
        }
    }
    EXPECT_FALSE(program->WaitForExit(0));
    EXPECT_EQ(Fetch(metricsPort, "GET", QStringLiteral("/metrics")).status, 200);
}

// What HTTP asks of a server: a request that can be read two ways is refused,
// and so are an unknown version and a body, which /metrics never takes; a
// connection stays open for the next request unless the request says close
// or is HTTP/1.0; a client that waits to be asked for its body is answered.
// Each case ends with a request after which the program closes.
TEST_F(ParkingHeadlessMetrics, AnswersAsHttpAsks)
{
    const QByteArray get = "GET /metrics HTTP/1.1\r\nHost: m\r\n";
    const QByteArray close = "Connection: close\r\n\r\n";
    const struct {
        const char* name;
        QByteArray request;
        std::vector<int> statuses;
    } cases[] = {
        {"two lengths", get + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nabcde", {400}},
        {"an unknown version", "GET /metrics HTTP/3.0\r\nHost: m\r\n\r\n", {505}},
        {"a body", get + "Content-Length: 5\r\n\r\nabcde", {413}},
        {"a body in chunks", get + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n", {413}},
        {"kept open", get + "\r\n" + get + close, {200, 200}},
        {"HEAD, then GET", "HEAD /metrics HTTP/1.1\r\nHost: m\r\n\r\n" + get + close, {200, 200}},
        {"closed when asked", get + close + get + "\r\n", {200}},
        {"HTTP/1.0", "GET /metrics HTTP/1.0\r\n\r\nGET /metrics HTTP/1.0\r\n\r\n", {200}},
        {"waiting to send a body",
         "POST /metrics HTTP/1.1\r\nHost: m\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n",
         {405}},
        {"waiting to send a large body",
         "PUT /metrics HTTP/1.1\r\nHost: m\r\nExpect: 100-continue\r\nContent-Length: 1000000000\r\n\r\n",
         {405}},
        {"waiting with no body", get + "Expect: 100-continue\r\n" + close, {200}},
    };
    for (const auto& c : cases) {
        RawPeer scraper(metricsPort);
        ASSERT_TRUE(scraper.Connected()) << c.name;
        scraper.Send(c.request);
        bool closed = false;
        const QByteArray answers = scraper.ReadUntilClosed(&closed);
        EXPECT_EQ(FinalStatuses(answers), c.statuses) << c.name << ":\n" << answers.left(300).toStdString();
        EXPECT_TRUE(closed) << c.name;
    }
    EXPECT_FALSE(program->WaitForExit(0));
}

// A request head longer than a few KiB is refused without being read whole.
TEST_F(ParkingHeadlessMetrics, RefusesAnOverlongHead)
{
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"a 16 MiB field", "GET /metrics HTTP/1.1\r\nHost: m\r\nX-Filler: " + QByteArray(16 << 20, 'a') + "\r\n\r\n",
         431},
        {"many fields", "GET /metrics HTTP/1.1\r\nHost: m\r\n" + QByteArray("X-Filler: a\r\n").repeated(10000) + "\r\n",
         431},
        {"a long path", "GET /metrics?" + QByteArray(100000, 'a') + " HTTP/1.1\r\nHost: m\r\n\r\n", 414},
    };
    for (const auto& c : cases) {
        RawPeer scraper(metricsPort);
        scraper.Send(c.request); // stops where the program closes
        bool closed = false;
        const QByteArray answer = scraper.ReadUntilClosed(&closed);
        EXPECT_EQ(FinalStatuses(answer), std::vector<int>{c.status})
            << c.name << ": " << answer.left(100).toStdString();
        EXPECT_TRUE(closed) << c.name;
    }
    EXPECT_EQ(ScrapeStatus(QHostAddress::LocalHost, metricsPort), 200);
}

// A scraper that pipelines requests and never reads the answers gets no more
// of the program's memory than a connection's share: the program stops
// reading from it while an answer waits, and others are still served.
TEST_F(ParkingHeadlessMetrics, AScraperThatNeverReadsTakesNoMemory)
{
    ASSERT_EQ(ScrapeStatus(QHostAddress::LocalHost, metricsPort), 200); // the text has been made once
    const long before = program->ResidentKiB();
    ASSERT_GT(before, 0);
    UnreadingScraper scraper(metricsPort);
    ASSERT_TRUE(scraper.Connected());
    const QByteArray requests = QByteArray("GET /metrics HTTP/1.1\r\nHost: m\r\n\r\n").repeated(1 << 20);
    const qint64 sent = scraper.Send(requests);
    const long after = program->ResidentKiB();
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, requests.size()); // the program stopped taking them
    if (kResidentMemoryShowsWhatIsHeld) {
        EXPECT_LT(after - before, 16 * 1024)
            << sent << " bytes sent; resident memory " << before << " KiB before, " << after << " KiB after";
    }
    EXPECT_EQ(ScrapeStatus(QHostAddress::LocalHost, metricsPort), 200);
}

// Started the way a service manager would, the program refuses a metrics
// address it cannot use: a bad one as a usage error (2), one another program
// holds with the system's reason (1).
TEST(ParkingHeadlessMetricsAddress, ABadAddressExitsTwoAndAPortInUseOne)
{
    SqliteDatabase database;
    QTemporaryDir dir;
    const QString settings = WriteSettings(dir.path(), database.ConnectionString());
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    const struct {
        QString address;
        int status;
        QString text;
    } cases[] = {
        {QStringLiteral("127.0.0.1:65536"), 2, QStringLiteral("Invalid metrics address '127.0.0.1:65536'")},
        {QStringLiteral("localhost:9100"), 2, QStringLiteral("Invalid metrics address 'localhost:9100'")},
        {QStringLiteral("127.0.0.1:%1").arg(holder.serverPort()), 1,
         QStringLiteral("cannot serve metrics on 127.0.0.1:%1 - bind: Address already in use")
             .arg(holder.serverPort())},
    };
    for (const auto& c : cases) {
        ProgramProcess program(HeadlessArguments(settings, UnusedPort()) + QStringList{"--metrics", c.address});
        ASSERT_TRUE(program.Started()) << c.address.toStdString();
        ASSERT_TRUE(program.WaitForExit(kAnswerWaitMs)) << c.address.toStdString();
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit) << c.address.toStdString();
        EXPECT_EQ(program.ExitCode(), c.status) << c.address.toStdString();
        EXPECT_TRUE(QString::fromUtf8(program.ErrorOutput()).contains(c.text))
            << c.address.toStdString() << ": " << program.ErrorOutput().toStdString();
    }
}

} // namespace
