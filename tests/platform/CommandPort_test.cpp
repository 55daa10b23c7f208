#include "CommandPort.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalSocket>

#include "QtTestApp.h"

#include <gtest/gtest.h>

#include <future>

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
