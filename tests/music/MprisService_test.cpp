// The MPRIS2 service on a private session bus (a dbus-daemon of the test's
// own), driven by the playerctl client as desktops drive it, and watched
// from a second connection for the signals clients rely on. Playback runs
// through the real engine over a fake player and fake timers.

#include "FakeIdleInhibitor.h"
#include "FakeMediaPlayer.h"
#include "FakePlaybackTimer.h"
#include "HyDataTable.h"
#include "HyMsgText.h"
#include "MprisService.h"
#include "MusicLibrary.h"
#include "MusicPlayback.h"
#include "MusicSettings.h"
#include "QtTestApp.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "PrivateSessionBus.h"

#include <gtest/gtest.h>

// Records the signals a client of the service sees.
class TSignalRecorder : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> changes;
    QList<qlonglong> seeks;

public slots:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
        if (interface == QLatin1String(kMprisPlayerInterface)) changes << changed;
    }
    void Seeked(qlonglong position) { seeks << position; }
};

namespace {

class Mpris : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(dir.isValid());
        SetMsgLanguage(HyLanguageEnglish);
        TMusicLibraryConfig c;
        c.dataFolder = dir.path() + "/";
        c.dataFileKey = QStringLiteral("k3Y");
        c.msgText = [](int g, int n) { return QStringLiteral("Name %1.%2").arg(g).arg(n); };
        library = std::make_unique<TMusicLibrary>(c);
        library->LoadLibrary();
        TDataTable* songs = library->EnsureSongs(1);
        const QStringList titles{"Alpha", "Beta", "Gamma"};
        for (int i = 0; i < titles.size(); ++i) {
            auto row = std::make_unique<TRow>();
            QStringList cells(kSongCellCount);
            cells[scZero] = "0";
            cells[scTitle] = titles[i];
            cells[scArtist] = i == 1 ? QString() : QStringLiteral("Artist %1").arg(i);
            cells[scAlbum] = "Album";
            cells[scDuration] = "180000";
            cells[scPath] = QStringLiteral("/music/%1 song.mp3").arg(titles[i]);
            for (const QString& cell : cells) row->Add(cell);
            songs->AddRow(std::move(row));
        }
        for (int i = 0; i < 10; ++i) settings.Add(QString());
        settings.Cells(msPlayMode).SetAsInteger(pmInOrder);
        settings.Cells(msRepeat).SetAsBoolean(true);
        settings.Cells(msVolume).SetAsInteger(55);

        TPlaybackEnvironment env;
        env.createPlayer = [this]() -> std::unique_ptr<IMediaPlayer> {
            auto p = std::make_unique<TFakeMediaPlayer>();
            player = p.get();
            return p;
        };
        env.createTimer = [this]() -> std::unique_ptr<IPlaybackTimer> {
            auto t = std::make_unique<TFakePlaybackTimer>();
            (!poll ? poll : !autoClose ? autoClose : sleep) = t.get();
            return t;
        };
        env.inhibitor = std::make_unique<TFakeIdleInhibitor>();
        env.musicSettings = &settings;
        engine = std::make_unique<TMusicPlayback>(*library, std::move(env));
        library->ShowCategory(1);
        engine->CategoryShown();

        TMprisHooks hooks;
        hooks.raise = [this] { ++raised; };
        hooks.quit = [this] { ++quits; };
        hooks.identity = QStringLiteral("Quintor Orbalume");
        service = std::make_unique<TMprisService>(*engine, hooks);
        server = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, QStringLiteral("mpris-server")));
        ASSERT_TRUE(server->isConnected());
        ASSERT_TRUE(service->Publish(*server));

        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address, QStringLiteral("mpris-client")));
        ASSERT_TRUE(client->isConnected());
        const QString name = QString::fromLatin1(kMprisServiceName);
        const QString path = QString::fromLatin1(kMprisObjectPath);
        client->connect(name, path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                        &recorder, SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
        client->connect(name, path, kMprisPlayerInterface, "Seeked", &recorder,
                        SLOT(Seeked(qlonglong)));
    }

    void TearDown() override {
        service.reset();
        if (server) QDBusConnection::disconnectFromBus(QStringLiteral("mpris-server"));
        if (client) QDBusConnection::disconnectFromBus(QStringLiteral("mpris-client"));
    }

    // Runs playerctl against the service while the event loop serves it.
    QString Playerctl(const QStringList& args) {
        const QString address = bus.address;
        return WhileServing<QString>([address, args] {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("DBUS_SESSION_BUS_ADDRESS", address);
            p.setProcessEnvironment(env);
            p.start("playerctl", QStringList{"--player=Orbalume"} + args);
            p.waitForFinished(10000);
            return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())
                .trimmed();
        });
    }

    // The player reports a state and the poll runs once.
    void Report(int state) {
        player->state = state;
        poll->Fire();
    }

    // The song is heard: playing, its position moving.
    void Plays() {
        player->position += 0.25;
        Report(psPlaying);
    }

    // Serves the event loop until the client has received a change of
    // each property.
    bool ChangesArrive(const QStringList& properties) {
        return ServeUntil([&] {
            for (const QString& property : properties)
                if (!AnyChangeOf(property)) return false;
            return true;
        });
    }

    // A method call from the client connection, answered while this thread
    // serves the service.
    QDBusMessage CallOn(const QString& interface, const QString& method,
                        const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kMprisServiceName),
                                                           QString::fromLatin1(kMprisObjectPath),
                                                           interface, method);
        call.setArguments(args);
        QDBusConnection c = *client;
        return WhileServing<QDBusMessage>([c, call] { return c.call(call, QDBus::Block, 5000); });
    }

    QDBusMessage Call(const QString& method, const QVariantList& args = {}) {
        return CallOn(QString::fromLatin1(kMprisPlayerInterface), method, args);
    }

    // A property as the bus delivers it.
    QVariant Get(const QString& property,
                 const QString& interface = QString::fromLatin1(kMprisPlayerInterface)) {
        const QDBusMessage reply =
            CallOn("org.freedesktop.DBus.Properties", "Get", {interface, property});
        if (reply.type() != QDBusMessage::ReplyMessage) return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant();
    }

    void Set(const QString& property, const QVariant& value) {
        CallOn("org.freedesktop.DBus.Properties", "Set",
               {QString::fromLatin1(kMprisPlayerInterface), property,
                QVariant::fromValue(QDBusVariant(value))});
    }

    bool AnyChangeOf(const QString& property) const {
        for (const QVariantMap& m : recorder.changes)
            if (m.contains(property)) return true;
        return false;
    }

    PrivateBus bus;
    QTemporaryDir dir;
    std::unique_ptr<TMusicLibrary> library;
    TRow settings;
    std::unique_ptr<TMusicPlayback> engine;
    std::unique_ptr<TMprisService> service;
    std::unique_ptr<QDBusConnection> server;
    std::unique_ptr<QDBusConnection> client;
    TSignalRecorder recorder;
    TFakeMediaPlayer* player = nullptr;
    TFakePlaybackTimer* poll = nullptr;
    TFakePlaybackTimer* autoClose = nullptr;
    TFakePlaybackTimer* sleep = nullptr;
    int raised = 0;
    int quits = 0;
};

TEST_F(Mpris, PlayerctlPlaysPausesSkipsStopsAndReadsMetadataAndVolume) {
    if (QStandardPaths::findExecutable("playerctl").isEmpty()) GTEST_SKIP() << "no playerctl";
    EXPECT_EQ(Playerctl({"-l"}), "Orbalume");
    EXPECT_EQ(Playerctl({"status"}), "Stopped");

    Playerctl({"play"});
    ASSERT_TRUE(engine->InPlayback());
    EXPECT_EQ(engine->PlayingRow(), 0);
    Plays();
    EXPECT_EQ(Playerctl({"status"}), "Playing");
    EXPECT_EQ(Playerctl({"metadata", "--format",
                         "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|"
                         "{{mpris:length}}|{{xesam:url}}"})
                  .toStdString(),
              "'/org/orbalume/track/1_0'|Alpha|Artist 0|Album|180000000|"
              "file:///music/Alpha%20song.mp3");

    Playerctl({"pause"});
    EXPECT_TRUE(player->calls.contains("pause"));
    Report(psPaused);
    EXPECT_EQ(Playerctl({"status"}), "Paused");
    Playerctl({"play"});
    Plays();
    EXPECT_EQ(Playerctl({"status"}), "Playing");

    Playerctl({"next"});
    EXPECT_EQ(engine->PlayingRow(), 1);
    Report(psPlaying);
    // No artist: the array is left out rather than holding an empty name.
    EXPECT_EQ(Playerctl({"metadata", "--format", "{{xesam:title}}|{{xesam:artist}}"}).toStdString(),
              "Beta|");

    Playerctl({"volume", "0.3"});
    EXPECT_EQ(engine->Volume(), 30);
    EXPECT_EQ(settings.Cells(msVolume).AsInteger(), 30);
    EXPECT_DOUBLE_EQ(Playerctl({"volume"}).toDouble(), 0.3);

    Playerctl({"stop"});
    EXPECT_FALSE(engine->InPlayback());
    EXPECT_EQ(Playerctl({"status"}), "Stopped");
}

TEST_F(Mpris, PropertiesHaveTheTypesClientsExpect) {
    engine->PlayButton();
    player->position = 12.5;
    Report(psPlaying);
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(Get("Metadata"));
    EXPECT_EQ(arg.currentSignature(), "a{sv}");
    QMap<QString, QDBusVariant> entries;
    arg >> entries;
    auto signature = [&](const QString& key) {
        const QVariant v = entries.value(key).variant();
        return QString::fromLatin1(QDBusMetaType::typeToSignature(v.metaType()));
    };
    const std::pair<const char*, const char*> expected[] = {
        {"mpris:trackid", "o"}, {"mpris:length", "x"}, {"xesam:title", "s"},
        {"xesam:artist", "as"}, {"xesam:album", "s"},  {"xesam:url", "s"}};
    for (const auto& [key, sig] : expected) EXPECT_EQ(signature(key), sig) << key;

    EXPECT_EQ(Get("Position").metaType(), QMetaType::fromType<qlonglong>());
    EXPECT_EQ(Get("Position").toLongLong(), 12500000);
    EXPECT_EQ(Get("PlaybackStatus").toString(), "Playing");
}

TEST_F(Mpris, PropertiesChangedFollowsEveryChangeButNeverThePosition) {
    engine->PlayButton();
    Plays();
    EXPECT_TRUE(ChangesArrive({"PlaybackStatus", "Metadata", "CanPause"}));

    recorder.changes.clear();
    for (double s : {1.0, 2.0, 3.0}) {
        player->position = s;
        Report(psPlaying);
    }
    // A change sent after the position moved: signals of one sender arrive
    // in order, so once it is here an announcement of the position would be.
    engine->SetVolume(20);
    ASSERT_TRUE(ChangesArrive({"Volume"}));
    ASSERT_EQ(recorder.changes.size(), 1) << "the advancing position is not announced";
    EXPECT_EQ(recorder.changes[0].keys(), QStringList{"Volume"});

    engine->SetPlayMode(pmRandom);
    engine->SetRepeat(false);
    EXPECT_TRUE(ChangesArrive({"Shuffle"}));
    EXPECT_FALSE(AnyChangeOf("Position"));

    // A track change announces metadata but no seek: a seek made after it
    // is the first to arrive.
    recorder.changes.clear();
    engine->Next();
    Report(psPlaying);
    ASSERT_TRUE(ChangesArrive({"Metadata"}));
    engine->SeekTo(7);
    ASSERT_TRUE(ServeUntil([&] { return !recorder.seeks.isEmpty(); }));
    EXPECT_EQ(recorder.seeks, QList<qlonglong>({7000000}));
}

// "Playing" is told once the song is heard, its position moving, never
// while the player is still opening it; until then the status stays.
TEST_F(Mpris, PlaybackStatusTurnsPlayingOnlyOnceThePositionMoves) {
    const auto status = [this] { return Get("PlaybackStatus").toString(); };
    engine->PlayButton();
    ASSERT_TRUE(engine->InPlayback());
    EXPECT_EQ(status(), "Stopped");
    Report(psTransitioning);
    EXPECT_EQ(status(), "Stopped");
    // Said to play, not heard yet: stopped still, looked at again soon.
    Report(psPlaying);
    EXPECT_EQ(status(), "Stopped");
    EXPECT_EQ(poll->interval, kConfirmIntervalMs);
    // Nothing was announced: a later change arrives alone.
    engine->SetVolume(40);
    ASSERT_TRUE(ChangesArrive({"Volume"}));
    EXPECT_FALSE(AnyChangeOf("PlaybackStatus"));

    player->position = 0.02;
    Report(psPlaying);
    EXPECT_EQ(status(), "Playing");
    EXPECT_EQ(poll->interval, kPollIntervalMs);
    ASSERT_TRUE(ChangesArrive({"PlaybackStatus"}));
    EXPECT_EQ(recorder.changes.last().value("PlaybackStatus").toString(), "Playing");

    // Paused, then resumed: paused until the position moves again.
    engine->Pause();
    Report(psPaused);
    EXPECT_EQ(status(), "Paused");
    engine->Resume();
    Report(psPlaying);
    EXPECT_EQ(status(), "Paused");
    Plays();
    EXPECT_EQ(status(), "Playing");

    // The next song while one plays: playing throughout, never stopped.
    engine->Next();
    Report(psTransitioning);
    EXPECT_EQ(status(), "Playing");
    engine->Stop();
    EXPECT_EQ(status(), "Stopped");
}

TEST_F(Mpris, SeekAndSetPositionMoveThePlayerAndAnnounceIt) {
    engine->PlayButton();
    player->position = 10;
    Report(psPlaying);
    Call("Seek", {qlonglong(5000000)});
    EXPECT_DOUBLE_EQ(player->position, 15.0);
    Call("SetPosition",
         {QVariant::fromValue(QDBusObjectPath("/org/orbalume/track/1_0")), qlonglong(60000000)});
    EXPECT_DOUBLE_EQ(player->position, 60.0);
    // Another track's id, a negative or too large position: ignored.
    Call("SetPosition",
         {QVariant::fromValue(QDBusObjectPath("/org/orbalume/track/1_2")), qlonglong(5000000)});
    Call("SetPosition",
         {QVariant::fromValue(QDBusObjectPath("/org/orbalume/track/1_0")), qlonglong(-1)});
    Call("SetPosition",
         {QVariant::fromValue(QDBusObjectPath("/org/orbalume/track/1_0")), qlonglong(181000000)});
    EXPECT_DOUBLE_EQ(player->position, 60.0);
    // The refused ones were never announced: a seek after them arrives
    // right after the two that were made.
    Call("Seek", {qlonglong(1000000)});
    ASSERT_TRUE(ServeUntil([&] { return recorder.seeks.size() >= 3; }));
    EXPECT_EQ(recorder.seeks, QList<qlonglong>({15000000, 60000000, 61000000}));

    // Past the end: the next song.
    Call("Seek", {qlonglong(500000000)});
    EXPECT_EQ(engine->PlayingRow(), 1);
}

TEST_F(Mpris, LoopStatusAndShuffleMapOntoPlayModeAndRepeat) {
    struct TCase {
        int mode;
        bool repeat;
        const char* loop;
        bool shuffle;
    };
    const TCase cases[] = {{pmSingle, true, "Track", false},
                           {pmSingle, false, "None", false},
                           {pmInOrder, true, "Playlist", false},
                           {pmInOrder, false, "None", false},
                           {pmRandom, false, "Playlist", true}};
    for (const TCase& c : cases) {
        engine->SetPlayMode(c.mode);
        engine->SetRepeat(c.repeat);
        EXPECT_EQ(service->LoopStatus(), c.loop) << c.mode << c.repeat;
        EXPECT_EQ(service->Shuffle(), c.shuffle) << c.mode;
    }
    // Setting them through the bus.
    Set("LoopStatus", "Track");
    EXPECT_EQ(engine->PlayMode(), pmSingle);
    EXPECT_TRUE(engine->Repeat());
    Set("Shuffle", true);
    EXPECT_EQ(engine->PlayMode(), pmRandom);
    Set("LoopStatus", "None");
    EXPECT_EQ(engine->PlayMode(), pmInOrder);
    EXPECT_FALSE(engine->Repeat());
    EXPECT_EQ(settings.Cells(msPlayMode).AsInteger(), pmInOrder);
}

TEST_F(Mpris, RootInterfaceAndRefusedCommands) {
    const QString root = QStringLiteral("org.mpris.MediaPlayer2");
    EXPECT_EQ(Get("Identity", root).toString(), "Quintor Orbalume");
    EXPECT_EQ(Get("DesktopEntry", root).toString(), kMprisDesktopEntry);
    EXPECT_TRUE(Get("CanQuit", root).toBool());
    EXPECT_TRUE(Get("CanRaise", root).toBool());
    CallOn(root, "Raise");
    CallOn(root, "Quit");
    EXPECT_TRUE(ServeUntil([&] { return raised == 1 && quits == 1; }));

    const QDBusMessage open = Call("OpenUri", {QStringLiteral("file:///etc/passwd")});
    EXPECT_EQ(open.type(), QDBusMessage::ErrorMessage);
    EXPECT_FALSE(engine->InPlayback());

    // Nothing loaded: next and previous do nothing.
    Call("Next");
    Call("Previous");
    EXPECT_FALSE(engine->InPlayback());
}

// Media keys pressed while the songs are still read after start: Play and
// Next are answered at once, offered (CanPlay) and carried out in order once
// the songs are there; Next is not refused for nothing playing yet.
TEST_F(Mpris, PlayAndNextBeforeTheSongsAreReadWaitForThem) {
    engine->AwaitSongs();
    EXPECT_EQ(Call("Play").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(Call("Next").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(Get("CanPlay").toBool());
    EXPECT_FALSE(engine->InPlayback());
    engine->SongsReady();
    ASSERT_TRUE(engine->InPlayback());
    EXPECT_EQ(engine->PlayingRow(), 1);
    EXPECT_EQ(service->Metadata().value("xesam:title").toString(), "Beta");
}

TEST_F(Mpris, ASecondInstancePublishesNothing) {
    TMprisService second(*engine, {});
    QDBusConnection other =
        QDBusConnection::connectToBus(bus.address, QStringLiteral("mpris-second"));
    EXPECT_FALSE(second.Publish(other));
    EXPECT_FALSE(second.Published());
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-second"));
    // Without a bus: nothing, silently.
    TMprisService none(*engine, {});
    EXPECT_FALSE(none.Publish(QDBusConnection(QStringLiteral("not-connected"))));
}

} // namespace

#include "MprisService_test.moc"
