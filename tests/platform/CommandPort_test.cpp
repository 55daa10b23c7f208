#include "CommandPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

namespace {

// Writes raw bytes to the port and returns what came back before it closed
// or went quiet.
QByteArray Raw(quint32 handle, const QByteArray& bytes) {
    return WhileServing<QByteArray>([handle, bytes] {
        QLocalSocket socket;
        socket.connectToServer(CommandPortPath(handle));
        if (!socket.waitForConnected(1000)) return QByteArray("<no connection>");
        socket.write(bytes);
        socket.waitForBytesWritten(1000);
        QByteArray answer;
        while (socket.waitForReadyRead(300)) answer += socket.readAll();
        return answer;
    });
}

struct PortFixture : ::testing::Test {
    TCommandPort port;
    quint32 handle = 0;
    std::vector<std::pair<int, qint64>> commands;

    void SetUp() override {
        TestApp();
        handle = port.Listen();
        ASSERT_NE(handle, 0u);
        port.captionProvider = [] { return QStringLiteral("青禾时序管家 - 任务"); };
        QObject::connect(&port, &TCommandPort::commandReceived,
                         [this](int code, qint64 param) { commands.emplace_back(code, param); });
    }
};

} // namespace

TEST_F(PortFixture, CaptionAndCommands) {
    EXPECT_LE(handle, 0x7FFFFFFFu);
    EXPECT_TRUE(QFileInfo(CommandPortPath(handle)).exists());
    const auto caption =
        WhileServing<std::optional<QString>>([this] { return QueryCommandPortCaption(handle); });
    ASSERT_TRUE(caption);
    EXPECT_EQ(*caption, QString::fromUtf8("青禾时序管家 - 任务"));
    EXPECT_TRUE(WhileServing<bool>([this] { return SendCommandPortCommand(handle, 12, -7); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], std::make_pair(12, qint64(-7)));
}

TEST_F(PortFixture, BadMessagesAreDroppedWithoutHarm) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"unknown word", "HELLO\n"},
        {"missing parameter", "COMMAND 1\n"},
        {"not a number", "COMMAND x 0\n"},
        {"extra word that is no name=value", "COMMAND 1 0 token\n"},
        {"oversized line", QByteArray(5000, 'A') + "\n"},
        {"oversized without end", QByteArray(3000, 'B')},
        {"binary", QByteArray("\x00\xff\xfe\n", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray answer = Raw(handle, c.bytes);
        EXPECT_FALSE(answer.contains("OK"));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(commands.empty());
    // The port still serves afterwards.
    EXPECT_TRUE(WhileServing<bool>([this] { return SendCommandPortCommand(handle, 1, 0); }));
}

// A second start hands its activation token and startup id over with the
// command; the port tells them before the command, unchanged whatever bytes
// they hold, and tells nothing where none came.
TEST_F(PortFixture, ActivationTravelsWithTheCommand) {
    std::vector<QString> events;
    QObject::connect(&port, &TCommandPort::activationReceived,
                     [&](const QByteArray& token, const QByteArray& startupId) {
                         events.push_back("activation " + QString::fromUtf8(token) + " | " +
                                          QString::fromUtf8(startupId));
                     });
    QObject::connect(&port, &TCommandPort::commandReceived,
                     [&](int code, qint64) { events.push_back(QString("command %1").arg(code)); });
    struct Case {
        const char* name;
        TActivation activation;
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"token", {"weston-1a2b", ""}, {"activation weston-1a2b | ", "command 1"}},
        {"startup id", {"", "gnome-shell/x-1234_TIME56"},
         {"activation  | gnome-shell/x-1234_TIME56", "command 1"}},
        {"both, with spaces, newline, percent and equals",
         {"a b\nc%d=e", "id 7"}, {"activation a b\nc%d=e | id 7", "command 1"}},
        {"none", {}, {"command 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        EXPECT_TRUE(WhileServing<bool>([&] {
            return SendCommandPortCommand(handle, 1, 0, 1000, c.activation);
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(events, c.expected);
    }
    // Words a later version may add are passed over.
    events.clear();
    EXPECT_EQ(Raw(handle, "COMMAND 1 0 later=x token=t%20u\n"), "OK\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<QString>{"activation t u | ", "command 1"}));
}

// A token too long for the port's line is left out; the command still
// arrives.
TEST(CommandPort, OversizedActivationIsLeftOut) {
    const QByteArray line = CommandPortLine(1, 0, {QByteArray(2000, 'x'), "id"});
    EXPECT_EQ(line, "COMMAND 1 0 startup=id");
    const TCommandPortRequest request = ParseCommandPortLine(line + '\n');
    EXPECT_EQ(request.kind, TCommandPortRequest::Command);
    EXPECT_TRUE(request.activationToken.isEmpty());
    EXPECT_EQ(request.startupId, "id");
}

// Only this user may reach the port: the socket file is private from the
// moment it is listened on.
TEST_F(PortFixture, SocketFileIsPrivate) {
    const QFileInfo info(CommandPortPath(handle));
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                    QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_EQ(info.ownerId(), getuid());
}

TEST(CommandPort, NoListener) {
    EXPECT_FALSE(QueryCommandPortCaption(0));
    EXPECT_FALSE(QueryCommandPortCaption(123456789));
    EXPECT_FALSE(SendCommandPortCommand(123456789, 1, 0));
    TCommandPort port;
    const quint32 handle = port.Listen();
    ASSERT_NE(handle, 0u);
    port.Close();
    EXPECT_FALSE(QFileInfo(CommandPortPath(handle)).exists());
}

// Local processes cannot wear the port out: a flood of idle connections is
// cut to the limit and closed after the idle time, a peer that never reads
// its answers is dropped, a socket file that vanishes comes back under the
// same handle, and the port answers throughout.
TEST_F(PortFixture, StaysAvailableUnderAbuse) {
    const QString path = CommandPortPath(handle);
    // Many more connections than allowed, all kept open and silent: the
    // extra ones are closed at once.
    const int alive = WhileServing<int>([&] {
        std::vector<std::unique_ptr<QLocalSocket>> sockets;
        for (int i = 0; i < 300; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(path);
            if (!socket->waitForConnected(1000)) break;
            sockets.push_back(std::move(socket));
        }
        QThread::msleep(500);
        int open = 0;
        for (auto& socket : sockets) {
            socket->waitForReadyRead(1);
            if (socket->state() == QLocalSocket::ConnectedState) ++open;
        }
        return open;
    });
    EXPECT_LE(alive, TCommandPort::MaxConnections);
    // Once they are gone the port answers.
    const auto answers = [this] {
        return WhileServing<bool>([this] {
            for (int i = 0; i < 40; ++i) {
                if (QueryCommandPortCaption(handle, 300)) return true;
                QThread::msleep(100);
            }
            return false;
        });
    };
    EXPECT_TRUE(answers());

    // Idle connections are closed when the request time is up.
    const bool closed = WhileServing<bool>([&] {
        QLocalSocket idle;
        idle.connectToServer(path);
        if (!idle.waitForConnected(1000)) return false;
        return idle.waitForDisconnected(TCommandPort::RequestTimeoutMs + 2000);
    });
    EXPECT_TRUE(closed);

    // A peer that asks and asks but never reads: dropped, its answers not kept.
    const bool dropped = WhileServing<bool>([&] {
        QLocalSocket greedy;
        greedy.setReadBufferSize(1);
        greedy.connectToServer(path);
        if (!greedy.waitForConnected(1000)) return false;
        const QByteArray many = QByteArray("CAPTION\n").repeated(20000);
        greedy.write(many);
        greedy.waitForBytesWritten(2000);
        return greedy.waitForDisconnected(5000);
    });
    EXPECT_TRUE(dropped);

    // The socket file removed: made again under the same handle.
    QFile::remove(path);
    EXPECT_TRUE(answers());
    EXPECT_EQ(port.Handle(), handle);
}

// An idle port keeps no timer running (a look every few seconds would wake
// the program for nothing): the kernel tells it when its socket file goes,
// removed or renamed away, and it is made again under the same handle.
TEST_F(PortFixture, SocketFileIsWatchedWithoutATimer) {
    ASSERT_TRUE(port.WatchesByNotification());
    for (QTimer* timer : port.findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
    const QString path = CommandPortPath(handle);
    const auto comesBack = [&] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const QFileInfo info(path);
            if (info.exists() && !info.isFile()) return true;
        }
        return false;
    };
    QFile::remove(path);
    ASSERT_TRUE(comesBack());
    EXPECT_TRUE(WhileServing<bool>([this] { return QueryCommandPortCaption(handle).has_value(); }));
    // Renamed away: the new file is watched as the first was.
    const QString aside = path + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(path, aside));
    ASSERT_TRUE(comesBack());
    QFile::remove(aside);
    EXPECT_TRUE(WhileServing<bool>([this] { return QueryCommandPortCaption(handle).has_value(); }));
    EXPECT_TRUE(port.WatchesByNotification());
    EXPECT_EQ(port.Handle(), handle);
}

// Peers that trickle a byte at a time keep no one out: a new connection
// beyond the slots closes the oldest, so "CAPTION" is answered while they
// hang on, and each request must arrive whole in time however the bytes
// trickle in.
TEST_F(PortFixture, TricklingPeersDoNotBlockTheCaption) {
    const QString path = CommandPortPath(handle);
    const int answered = WhileServing<int>([&] {
        std::vector<std::unique_ptr<QLocalSocket>> tricklers;
        for (int i = 0; i < 40; ++i) {
            auto socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(path);
            if (!socket->waitForConnected(1000)) break;
            socket->write("C");
            socket->waitForBytesWritten(1000);
            tricklers.push_back(std::move(socket));
        }
        int count = 0;
        for (int i = 0; i < 9; ++i)
            if (QueryCommandPortCaption(handle, 1000)) ++count;
        return count;
    });
    EXPECT_EQ(answered, 9);

    const qint64 lasted = WhileServing<qint64>([&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(1000)) return qint64(-1);
        QElapsedTimer timer;
        timer.start();
        // "CAPTION" without its line end, one byte every 400 ms.
        const QByteArray text = "CAPTION";
        for (int i = 0; timer.elapsed() < TCommandPort::RequestTimeoutMs + 10000; ++i) {
            socket.write(text.mid(i % text.size(), 1));
            socket.waitForBytesWritten(100);
            if (socket.waitForDisconnected(400)) return timer.elapsed();
        }
        return qint64(-1);
    });
    EXPECT_GE(lasted, 0) << "a trickling peer keeps its connection";
}
