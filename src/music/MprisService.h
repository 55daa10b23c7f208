#pragma once
// The MPRIS2 media-player service of the music page, so that the desktop's
// media keys, sound menus and players' clients (playerctl) see and steer
// what plays: the name "org.mpris.MediaPlayer2.Orbalume" with the object
// /org/mpris/MediaPlayer2 carrying the root and the Player interfaces.
//
// Every command goes through the playback engine's own operations, so the
// rules of the buttons hold. Properties are published as their clients
// expect: xesam:artist an array of strings, mpris:trackid an object path,
// lengths and positions int64 microseconds; PropertiesChanged on every
// change except the advancing Position; Seeked only after a seek.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class TMusicPlayback;
class TMprisRootAdaptor;
class TMprisPlayerAdaptor;

constexpr char kMprisServiceName[] = "org.mpris.MediaPlayer2.Orbalume";
constexpr char kMprisObjectPath[] = "/org/mpris/MediaPlayer2";
constexpr char kMprisPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
// The id of the installed desktop entry (its file name without ".desktop").
constexpr char kMprisDesktopEntry[] = ORBALUME_APP_ID;

struct TMprisHooks {
    // Brings the main window to the front.
    std::function<void()> raise;
    // Ends the program.
    std::function<void()> quit;
    // The Identity property; empty: the product title of the message table.
    QString identity;
};

class TMprisService : public QObject {
    Q_OBJECT
public:
    TMprisService(TMusicPlayback& playback, TMprisHooks hooks, QObject* parent = nullptr);
    ~TMprisService() override;

    // Registers the object and the name on `bus`. False, with nothing left
    // published, when the bus is not connected or another process holds
    // the name (a second instance).
    bool Publish(const QDBusConnection& bus);
    // Publish on the session bus when there is one; silent otherwise.
    bool PublishOnSessionBus();
    void Unpublish();
    bool Published() const { return m_published; }

    TMusicPlayback& Playback() const { return m_playback; }
    const TMprisHooks& Hooks() const { return m_hooks; }

    // Property values as published.
    QString PlaybackStatus() const;
    QString LoopStatus() const;
    bool Shuffle() const;
    QVariantMap Metadata() const;
    double Volume() const;
    qint64 PositionUs() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanPlay() const;
    bool CanPause() const;
    bool CanSeek() const;
    // The object path naming the loaded song, NoTrack when none.
    QString TrackId() const;

    // Commands.
    void SetLoopStatus(const QString& status);
    void SetShuffle(bool shuffle);
    void SetVolume(double volume);
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qint64 offsetUs);
    void SetPosition(const QString& trackId, qint64 positionUs);

private:
    // Compares every published property with the last values sent and
    // emits PropertiesChanged for those that changed.
    void Notify();
    QVariantMap PlayerProperties() const;

    TMusicPlayback& m_playback;
    TMprisHooks m_hooks;
    QObject* m_object = nullptr; // the exported object, parent of both adaptors
    TMprisPlayerAdaptor* m_player = nullptr;
    QDBusConnection m_bus;
    bool m_published = false;
    QVariantMap m_sent;
};
