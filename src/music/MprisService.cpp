/*
 * Exposes the music player on D-Bus as an MPRIS media player. One TMprisObject carries a root
 * adaptor and a player adaptor, which forward each property read and call to TMprisService, which
 * asks or commands TMusicPlayback. Playback signals reach Notify, which recomputes the player
 * properties, compares them with the last recorded set and emits PropertiesChanged only for those
 * that differ. Nothing reaches the bus until Publish succeeds. Notify keeps its record current
 * even before then, so the first signal after publishing holds only later changes.
 */
#include "MprisService.h"

#include "HyDataTable.h"
#include "HyMsgText.h"
#include "MusicLibrary.h"
#include "MusicPlayback.h"
#include "MusicSettings.h"
#include "TableCells.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
// kNoTrack is the MPRIS path for "nothing playing": TrackId returns it when no row plays, and
// SetPosition refuses it even when it matches.
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace

// The exported object: both adaptors hang on it, and the call context of a
// D-Bus call is kept on it (to answer with an error).
class TMprisObject : public QObject, public QDBusContext {
    Q_OBJECT
public:
    using QObject::QObject;
};

// ------------------------------------------------------------------ adaptors

class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool Fullscreen READ Fullscreen)
    Q_PROPERTY(bool CanSetFullscreen READ CanSetFullscreen)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    TMprisRootAdaptor(QObject* object, TMprisService& service)
        : QDBusAbstractAdaptor(object), m_service(service) {}

    // Quit and Raise are offered only when the matching hook is set; the slots below check the
    // hook again before using it.
    bool CanQuit() const { return bool(m_service.Hooks().quit); }
    bool CanRaise() const { return bool(m_service.Hooks().raise); }
    bool Fullscreen() const { return false; }
    bool CanSetFullscreen() const { return false; }
    bool HasTrackList() const { return false; }
    QString Identity() const {
        // An empty identity hook falls back to a message text from MsgText.
        return m_service.Hooks().identity.isEmpty() ? MsgText(1, 125) : m_service.Hooks().identity;
    }
    QString DesktopEntry() const { return QString::fromLatin1(kMprisDesktopEntry); }
    // Songs come from the library only: no address can be opened.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    void Raise() {
        // Queued with a zero-delay timer on the service, so the hook runs from the event loop
        // after this D-Bus call has returned.
        if (auto raise = m_service.Hooks().raise) QTimer::singleShot(0, &m_service, raise);
    }
    void Quit() {
        // After the reply has gone out.
        if (auto quit = m_service.Hooks().quit) QTimer::singleShot(0, &m_service, quit);
    }

private:
    TMprisService& m_service;
};

class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    TMprisPlayerAdaptor(QObject* object, TMprisService& service)
        : QDBusAbstractAdaptor(object), m_service(service) {}

    QString PlaybackStatus() const { return m_service.PlaybackStatus(); }
    QString LoopStatus() const { return m_service.LoopStatus(); }
    void SetLoopStatus(const QString& status) { m_service.SetLoopStatus(status); }
    // The rate is fixed at 1.0; MinimumRate and MaximumRate read the same getter, and SetRate
    // ignores any value written.
    double Rate() const { return 1.0; }
    void SetRate(double) {}
    bool Shuffle() const { return m_service.Shuffle(); }
    void SetShuffle(bool shuffle) { m_service.SetShuffle(shuffle); }
    QVariantMap Metadata() const { return m_service.Metadata(); }
    double Volume() const { return m_service.Volume(); }
    void SetVolume(double volume) { m_service.SetVolume(volume); }
    // Microseconds, as PositionUs rounds them from the player's seconds.
    qlonglong Position() const { return m_service.PositionUs(); }
    bool CanGoNext() const { return m_service.CanGoNext(); }
    bool CanGoPrevious() const { return m_service.CanGoPrevious(); }
    bool CanPlay() const { return m_service.CanPlay(); }
    bool CanPause() const { return m_service.CanPause(); }
    bool CanSeek() const { return m_service.CanSeek(); }
    bool CanControl() const { return true; }

public slots:
    void Next() { m_service.Next(); }
    void Previous() { m_service.Previous(); }
    void Pause() { m_service.Pause(); }
    void PlayPause() { m_service.PlayPause(); }
    void Stop() { m_service.Stop(); }
    void Play() { m_service.Play(); }
    void Seek(qlonglong offset) { m_service.Seek(offset); }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
        m_service.SetPosition(trackId.path(), position);
    }
    void OpenUri(const QString&) {
        // The parent is the TMprisObject the adaptor was made on, which holds the call's D-Bus
        // context. An OpenUri that did not come over D-Bus is ignored without a reply.
        auto* context = static_cast<TMprisObject*>(parent());
        if (context->calledFromDBus())
            context->sendErrorReply(QDBusError::NotSupported,
                                    QStringLiteral("Songs are played from the library only"));
    }

signals:
    // Emitted by the service when the playback reports a seek, with the new position in
    // microseconds.
    void Seeked(qlonglong position);

private:
    TMprisService& m_service;
};

// ------------------------------------------------------------------- service

TMprisService::TMprisService(TMusicPlayback& playback, TMprisHooks hooks, QObject* parent)
    : QObject(parent), m_playback(playback), m_hooks(std::move(hooks)),
      m_bus(QStringLiteral("orbalume-mpris-none")) {
    // The adaptors are children of the object and the object a child of the service, so all three
    // go together. Only the player adaptor is kept, to emit Seeked.
    m_object = new TMprisObject(this);
    new TMprisRootAdaptor(m_object, *this);
    m_player = new TMprisPlayerAdaptor(m_object, *this);

    // Display, track, status, mode and volume changes all funnel into Notify, which decides itself
    // what differs from what was last sent.
    for (auto signal : {&TMusicPlayback::DisplayChanged, &TMusicPlayback::TrackChanged,
                        &TMusicPlayback::StatusChanged, &TMusicPlayback::ModeChanged})
        connect(&m_playback, signal, this, &TMprisService::Notify);
    connect(&m_playback, &TMusicPlayback::VolumeChanged, this, &TMprisService::Notify);
    // The seek position arrives in seconds and is rounded to microseconds, e.g. 12.5 s becomes
    // 12500000.
    connect(&m_playback, &TMusicPlayback::Seeked, this, [this](double seconds) {
        emit m_player->Seeked(qlonglong(std::llround(seconds * 1e6)));
    });
    // Takes the current properties as the baseline, so the first Notify reports only what changed
    // after construction.
    m_sent = PlayerProperties();
}

TMprisService::~TMprisService() {
    // Withdraws the name and the object from the bus if they were published.
    Unpublish();
}

bool TMprisService::Publish(const QDBusConnection& bus) {
    // A second Publish first withdraws the earlier one, so the service is registered on at most
    // one bus.
    Unpublish();
    if (!bus.isConnected()) return false;
    m_bus = bus;
    // ExportAdaptors makes the properties and slots of both adaptors visible at the object path.
    if (!m_bus.registerObject(QString::fromLatin1(kMprisObjectPath), m_object,
                              QDBusConnection::ExportAdaptors))
        return false;
    // The object is registered before the name; when the name cannot be had, the object is removed
    // again so nothing stays half published.
    if (!m_bus.registerService(QString::fromLatin1(kMprisServiceName))) {
        // Another instance publishes already.
        m_bus.unregisterObject(QString::fromLatin1(kMprisObjectPath));
        return false;
    }
    m_published = true;
    // The baseline is taken again at publish time, so later PropertiesChanged signals compare
    // against this state.
    m_sent = PlayerProperties();
    return true;
}

bool TMprisService::PublishOnSessionBus() {
    // Without an address libdbus would try to start a bus of its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // With no address set, publishing goes ahead only when $XDG_RUNTIME_DIR/bus exists;
        // otherwise false is returned without touching D-Bus.
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))) return false;
    }
    return Publish(QDBusConnection::sessionBus());
}

void TMprisService::Unpublish() {
    // Once m_published is false, further calls do nothing.
    if (!m_published) return;
    m_bus.unregisterService(QString::fromLatin1(kMprisServiceName));
    m_bus.unregisterObject(QString::fromLatin1(kMprisObjectPath));
    m_published = false;
}

// ---------------------------------------------------------------- properties

QString TMprisService::PlaybackStatus() const {
    // Playing only once the song is heard to move, never while the player
    // is still opening it.
    switch (m_playback.PlayStatus()) {
    case TPlayStatus::Playing:
        return QStringLiteral("Playing");
    case TPlayStatus::Paused:
        return QStringLiteral("Paused");
    default:
        // Every other status, including a song still being opened, reads as Stopped.
        return QStringLiteral("Stopped");
    }
}

QString TMprisService::LoopStatus() const {
    switch (m_playback.PlayMode()) {
    case pmSingle:
        // E.g. single play with repeat gives "Track", in-order play with repeat gives "Playlist",
        // and either one without repeat gives "None".
        return m_playback.Repeat() ? QStringLiteral("Track") : QStringLiteral("None");
    case pmInOrder:
        return m_playback.Repeat() ? QStringLiteral("Playlist") : QStringLiteral("None");
    default:
        // Random play goes on for ever, whatever the repeat flag.
        return QStringLiteral("Playlist");
    }
}

bool TMprisService::Shuffle() const {
    return m_playback.PlayMode() == pmRandom;
}

QString TMprisService::TrackId() const {
    // Otherwise the path is built from category and row, e.g. category 3 and row 17 give
    // /org/orbalume/track/3_17.
    if (!m_playback.InPlayback() || m_playback.PlayingRow() < 0) return kNoTrack;
    return QStringLiteral("/org/orbalume/track/%1_%2")
        .arg(m_playback.PlayingCategory())
        .arg(m_playback.PlayingRow());
}

QVariantMap TMprisService::Metadata() const {
    QVariantMap m;
    // The track id is always present, as the no-track path when nothing plays; the other keys only
    // while playing.
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(TrackId())));
    if (!m_playback.InPlayback()) return m;
    const qint64 length = m_playback.DurationMs();
    // The length goes out in microseconds, e.g. 245000 ms becomes 245000000; an unknown length of
    // 0 is left out.
    if (length > 0) m.insert(QStringLiteral("mpris:length"), qlonglong(length * 1000));
    const QString file = m_playback.PlayingFile();
    if (!file.isEmpty())
        m.insert(QStringLiteral("xesam:url"),
                 QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded()));
    // The title comes from the library row. Without a row, the file name without its last
    // extension is used, e.g. "a.b.mp3" gives "a.b".
    if (TRow* song = m_playback.PlayingSong()) {
        m.insert(QStringLiteral("xesam:title"), CellText(song, scTitle));
        const QString artist = CellText(song, scArtist);
        // xesam:artist is a list of strings, so the single artist is wrapped in one.
        if (!artist.isEmpty()) m.insert(QStringLiteral("xesam:artist"), QStringList{artist});
        const QString album = CellText(song, scAlbum);
        if (!album.isEmpty()) m.insert(QStringLiteral("xesam:album"), album);
    } else if (!file.isEmpty()) {
        m.insert(QStringLiteral("xesam:title"), QFileInfo(file).completeBaseName());
    }
    return m;
}

double TMprisService::Volume() const {
    // SetVolume stores the volume as 0 to 100; it is divided down to the 0.0 to 1.0 scale, e.g. 75
    // gives 0.75.
    return m_playback.Volume() / 100.0;
}

qint64 TMprisService::PositionUs() const {
    return qint64(std::llround(m_playback.PositionSeconds() * 1e6));
}

bool TMprisService::CanGoNext() const {
    return m_playback.InPlayback() && m_playback.NextEnabled();
}

bool TMprisService::CanGoPrevious() const {
    return m_playback.InPlayback() && m_playback.PreviousEnabled();
}

bool TMprisService::CanPlay() const {
    // While the songs are still read after start, Play waits for them.
    if (m_playback.InPlayback() || m_playback.AwaitingSongs()) return true;
    // When idle, Play is offered only if the shown table has at least one row to start from.
    const TDataTable* shown = m_playback.Library().ShownTable();
    return shown && shown->RowCount() > 0;
}

bool TMprisService::CanPause() const {
    return m_playback.InPlayback();
}

bool TMprisService::CanSeek() const {
    return m_playback.InPlayback() && m_playback.DurationMs() > 0;
}

// Position is not in this set, so position changes never go out as PropertiesChanged; jumps are
// reported through Seeked instead.
QVariantMap TMprisService::PlayerProperties() const {
    return {
        {QStringLiteral("PlaybackStatus"), PlaybackStatus()},
        {QStringLiteral("LoopStatus"), LoopStatus()},
        {QStringLiteral("Shuffle"), Shuffle()},
        {QStringLiteral("Metadata"), Metadata()},
        {QStringLiteral("Volume"), Volume()},
        {QStringLiteral("CanGoNext"), CanGoNext()},
        {QStringLiteral("CanGoPrevious"), CanGoPrevious()},
        {QStringLiteral("CanPlay"), CanPlay()},
        {QStringLiteral("CanPause"), CanPause()},
        {QStringLiteral("CanSeek"), CanSeek()},
    };
}

void TMprisService::Notify() {
    const QVariantMap now = PlayerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // A key missing from the record reads as an invalid QVariant and so always counts as
        // changed.
        const QVariant old = m_sent.value(it.key());
        bool same;
        if (it.key() == QLatin1String("Metadata")) {
            // Object paths inside compare by their text.
            QVariantMap a = old.toMap(), b = it.value().toMap();
            const QString key = QStringLiteral("mpris:trackid");
            const QString pa = qvariant_cast<QDBusObjectPath>(a.take(key)).path();
            const QString pb = qvariant_cast<QDBusObjectPath>(b.take(key)).path();
            same = pa == pb && a == b;
        } else {
            same = old == it.value();
        }
        if (!same) changed.insert(it.key(), it.value());
    }
    // The record is updated even when unpublished or unchanged, so publishing later does not
    // replay old differences.
    m_sent = now;
    if (changed.isEmpty() || !m_published) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(kMprisObjectPath), kPropertiesInterface,
                                   QStringLiteral("PropertiesChanged"));
    // PropertiesChanged takes three arguments: the player interface name, the changed values, and
    // an empty list of invalidated names.
    signal << QString::fromLatin1(kMprisPlayerInterface) << changed << QStringList();
    m_bus.send(signal);
}

// ------------------------------------------------------------------ commands

void TMprisService::SetLoopStatus(const QString& status) {
    // "Track" switches to single play with repeat; "Playlist" leaves only single play and keeps
    // random or in-order play. An unknown status changes nothing but still reaches Notify.
    if (status == QLatin1String("Track")) {
        m_playback.SetPlayMode(pmSingle);
        m_playback.SetRepeat(true);
    } else if (status == QLatin1String("Playlist")) {
        if (m_playback.PlayMode() == pmSingle) m_playback.SetPlayMode(pmInOrder);
        m_playback.SetRepeat(true);
    } else if (status == QLatin1String("None")) {
        // Random play never ends by itself: no loop means in order.
        if (m_playback.PlayMode() == pmRandom) m_playback.SetPlayMode(pmInOrder);
        m_playback.SetRepeat(false);
    }
    // An unchanged property set sends nothing, so a further Notify from a playback signal adds no
    // duplicate.
    Notify();
}

// Turning shuffle off moves to in-order play only from random play; single play stays as it is.
void TMprisService::SetShuffle(bool shuffle) {
    if (shuffle)
        m_playback.SetPlayMode(pmRandom);
    else if (m_playback.PlayMode() == pmRandom)
        m_playback.SetPlayMode(pmInOrder);
    Notify();
}

void TMprisService::SetVolume(double volume) {
    // NaN is ignored; other values are clamped to 0.0 to 1.0 and rounded, e.g. 0.333 gives 33 and
    // 1.5 gives 100.
    if (std::isnan(volume)) return;
    m_playback.SetVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)));
    Notify();
}

// Next, Previous and Play ask what plays: while the songs are still read
// after start, the question waits for them with the command (a Play just
// before may be waiting too).
void TMprisService::Next() {
    // When WhenSongsRead takes the callback, this call returns and the callback enters Next again
    // later. The QPointer turns it into nothing if the service is gone by then.
    if (m_playback.WhenSongsRead([self = QPointer<TMprisService>(this)] {
            if (self) self->Next();
        }))
        return;
    // Otherwise the command is dropped when there is no next song.
    if (CanGoNext()) m_playback.Next();
}

void TMprisService::Previous() {
    if (m_playback.WhenSongsRead([self = QPointer<TMprisService>(this)] {
            if (self) self->Previous();
        }))
        return;
    if (CanGoPrevious()) m_playback.Previous();
}

void TMprisService::Pause() {
    m_playback.Pause();
}

void TMprisService::PlayPause() {
    // Goes straight to the play button, without waiting for songs still being read.
    m_playback.PlayButton();
}

void TMprisService::Stop() {
    m_playback.Stop();
}

void TMprisService::Play() {
    if (m_playback.WhenSongsRead([self = QPointer<TMprisService>(this)] {
            if (self) self->Play();
        }))
        return;
    // When idle, the play button starts playback; when paused, playback resumes; when already
    // playing, nothing happens.
    if (!m_playback.InPlayback())
        m_playback.PlayButton();
    else if (m_playback.LastState() == psPaused)
        m_playback.Resume();
}

void TMprisService::Seek(qint64 offsetUs) {
    if (!CanSeek()) return;
    // The offset is relative and in microseconds, e.g. at 10 s an offset of -15000000 gives -5 s,
    // which is raised to 0 below.
    const double target = m_playback.PositionSeconds() + double(offsetUs) / 1e6;
    // E.g. at 179.5 s, +1000000 gives 180.5 s, which reaches a 180000 ms length and moves on.
    if (target * 1000.0 >= double(m_playback.DurationMs())) {
        // Past the end: as Next.
        Next();
        return;
    }
    m_playback.SeekTo(std::max(0.0, target));
}

void TMprisService::SetPosition(const QString& trackId, qint64 positionUs) {
    // Honoured only for the playing track's id; an id from an earlier track is ignored.
    if (!CanSeek() || trackId != TrackId() || trackId == kNoTrack) return;
    // Positions below 0 or beyond the length in microseconds are ignored, not clamped; the length
    // itself is accepted.
    if (positionUs < 0 || positionUs > m_playback.DurationMs() * 1000) return;
    m_playback.SeekTo(double(positionUs) / 1e6);
}

#include "MprisService.moc"
