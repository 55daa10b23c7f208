// A second start hands over to the running instance with its activation
// token and startup id, so that on Wayland the instance may come back to
// the front; an instance of an earlier version, which knows no activation,
// still takes the plain command.

#include "SingleInstance.h"

#include "CommandDispatcher.h"
#include "CommandPort.h"
#include "Global.h"
#include "QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kTitle = QStringLiteral("Quintor Orbalume");

// A data folder held by a running instance whose handle is published.
struct Running {
    QTemporaryDir dir;
    QString data = dir.path() + "/Orbalume/";
    QString shared = dir.path() + "/Share1.db";
    std::unique_ptr<TInstanceLock> lock;

    void Hold(quint32 handle) {
        ASSERT_TRUE(QDir().mkpath(data));
        lock = std::make_unique<TInstanceLock>(data);
        ASSERT_EQ(lock->TryLock(), TInstanceLock::TState::Locked);
        UpdateSharedCells(shared, "Orbalume", 1, QString::number(handle));
    }
    THandOver SecondStart(const TActivation& activation) {
        TInstanceLock second(data);
        return WhileServing<THandOver>([&] {
            return HandOverToRunningInstance(second, data, shared, "Orbalume", {kTitle}, 10000,
                                             activation);
        });
    }
};

} // namespace

TEST(SingleInstance, HandOverCarriesTheStartersActivation) {
    TestApp();
    TCommandPort port;
    const quint32 handle = port.Listen();
    ASSERT_NE(handle, 0u);
    port.captionProvider = [] { return kTitle; };
    std::vector<QString> events;
    QObject::connect(&port, &TCommandPort::activationReceived,
                     [&](const QByteArray& token, const QByteArray& startupId) {
                         events.push_back("activation " + token + " | " + startupId);
                     });
    QObject::connect(&port, &TCommandPort::commandReceived,
                     [&](int code, qint64) { events.push_back(QString("command %1").arg(code)); });
    Running running;
    running.Hold(handle);

    EXPECT_EQ(running.SecondStart({"xdg-token-1", "startup-1"}), THandOver::HandedOver);
    ASSERT_TRUE(ServeUntil([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<QString>{"activation xdg-token-1 | startup-1",
                                            QString("command %1").arg(HyCommand::Show)}));
}

TEST(SingleInstance, AnInstanceWithoutActivationStillTakesTheStartOver) {
    TestApp();
    // The port of an earlier version: the caption, and only the plain
    // command; any other line ends the connection.
    QLocalServer old;
    quint32 handle = 0;
    for (quint32 candidate = 0x7F000000u + quint32(getpid()); !old.isListening(); ++candidate)
        if (!QFile::exists(CommandPortPath(candidate)) && old.listen(CommandPortPath(candidate)))
            handle = candidate;
    std::vector<QByteArray> lines;
    QObject::connect(&old, &QLocalServer::newConnection, [&] {
        QLocalSocket* socket = old.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [&lines, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                lines.push_back(line.trimmed());
                if (line == "CAPTION\n")
                    socket->write(kTitle.toUtf8() + "\n");
                else if (line == "COMMAND 1 0\n")
                    socket->write("OK\n");
                else
                    socket->abort();
            }
        });
    });
    Running running;
    running.Hold(handle);

    EXPECT_EQ(running.SecondStart({"xdg-token-2", ""}), THandOver::HandedOver);
    EXPECT_EQ(lines, (std::vector<QByteArray>{"CAPTION", "COMMAND 1 0 token=xdg-token-2",
                                              "COMMAND 1 0"}));
}
