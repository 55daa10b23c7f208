#include "ClockWatch.h"

#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPrepareForSleep = QStringLiteral("PrepareForSleep");

// How far ahead of the current time the clock-set timer is armed: it exists
// only to be cancelled when the clock is set, never to expire.
constexpr time_t kFarAheadSeconds = time_t(100) * 365 * 24 * 3600;

// What the time zone file says: where it points (timedatectl replaces the
// link) and what it holds (a plain copy may be rewritten in place). Empty
// when there is no such file.
QByteArray ZoneIdentity(const QString& zoneFile) {
    const QFileInfo info(zoneFile);
    QByteArray identity;
    if (info.isSymLink()) identity = QFile::encodeName(info.symLinkTarget()) + '\n';
    QFile file(zoneFile);
    // Zone files are a few kilobytes; the bound keeps a stray large file cheap.
    if (file.open(QIODevice::ReadOnly)) identity += file.read(1 << 20);
    return identity;
}

} // namespace

struct TClockWatch::TPrivate {
    // Clock-set watch.
    int timerFd = -1;
    QSocketNotifier* timerNotifier = nullptr;
    bool clockSet = false; // a clock set is waiting to be told
    // Time zone watch.
    QString zoneFile;
    QByteArray zoneFileName; // the name inotify reports for the file
    QByteArray zoneIdentity;
    int inotifyFd = -1;
    QSocketNotifier* inotifyNotifier = nullptr;
    bool zoneTouched = false; // the zone file changed since the last check
    // Changes that come in a burst (a zone change may set the clock too) are
    // told once, after the events at hand are read.
    QTimer* tell = nullptr;
    // Sleep watch.
    QDBusConnection bus{QString()};
    bool sleepWatch = false;
};

TClockWatch::TClockWatch(QObject* parent, TBus bus)
    : TClockWatch(parent, std::move(bus), QStringLiteral("/etc/localtime")) {}

TClockWatch::TClockWatch(QObject* parent, TBus bus, const QString& zoneFile)
    : QObject(parent), d(new TPrivate) {
    d->tell = new QTimer(this);
    d->tell->setSingleShot(true);
    d->tell->setInterval(0);
    connect(d->tell, &QTimer::timeout, this, [this] {
        bool changed = d->clockSet;
        d->clockSet = false;
        if (d->zoneTouched) {
            d->zoneTouched = false;
            QByteArray identity = ZoneIdentity(d->zoneFile);
            if (identity != d->zoneIdentity) {
                d->zoneIdentity = std::move(identity);
                changed = true;
            }
        }
        if (changed) emit clockChanged();
    });

    // (a) The wall clock: a timer on CLOCK_REALTIME that is cancelled
    // whenever the clock is set.
    d->timerFd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (d->timerFd >= 0 && ArmClockTimer()) {
        d->timerNotifier = new QSocketNotifier(d->timerFd, QSocketNotifier::Read, this);
        connect(d->timerNotifier, &QSocketNotifier::activated, this, &TClockWatch::ReadClockTimer);
    }

    // (b) The time zone: the file is usually a link that timedatectl
    // replaces, so its folder is watched for entries of that name.
    d->zoneFile = zoneFile;
    const QFileInfo zoneInfo(zoneFile);
    d->zoneFileName = QFile::encodeName(zoneInfo.fileName());
    d->zoneIdentity = ZoneIdentity(zoneFile);
    d->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->inotifyFd >= 0) {
        const uint32_t mask =
            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR;
        if (inotify_add_watch(d->inotifyFd, QFile::encodeName(zoneInfo.absolutePath()).constData(),
                              mask) < 0) {
            ::close(d->inotifyFd);
            d->inotifyFd = -1;
        } else {
            d->inotifyNotifier = new QSocketNotifier(d->inotifyFd, QSocketNotifier::Read, this);
            connect(d->inotifyNotifier, &QSocketNotifier::activated, this,
                    &TClockWatch::ReadZoneEvents);
        }
    }
    // The TZ variable, when set, cannot change from outside the process.

    // (c) Sleep and wake: logind's signal on the system bus.
    d->bus = bus ? bus() : QDBusConnection::systemBus();
    if (d->bus.isConnected())
        d->sleepWatch = d->bus.connect(kLogindService, kLogindPath, kLogindManager,
                                       kPrepareForSleep, this, SLOT(OnPrepareForSleep(bool)));
}

TClockWatch::~TClockWatch() {
    if (d->sleepWatch)
        d->bus.disconnect(kLogindService, kLogindPath, kLogindManager, kPrepareForSleep, this,
                          SLOT(OnPrepareForSleep(bool)));
    delete d->timerNotifier;
    delete d->inotifyNotifier;
    if (d->timerFd >= 0) ::close(d->timerFd);
    if (d->inotifyFd >= 0) ::close(d->inotifyFd);
    delete d;
}

bool TClockWatch::ClockWatchActive() const {
    return d->timerFd >= 0 && d->timerNotifier;
}

bool TClockWatch::SleepWatchActive() const {
    return d->sleepWatch;
}

bool TClockWatch::ZoneWatchActive() const {
    return d->inotifyFd >= 0;
}

bool TClockWatch::ArmClockTimer() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec farAhead{};
    farAhead.it_value.tv_sec = now.tv_sec + kFarAheadSeconds;
    if (timerfd_settime(d->timerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &farAhead,
                        nullptr) == 0)
        return true;
    // Without the cancel flag the descriptor would never tell anything.
    if (d->timerNotifier) d->timerNotifier->setEnabled(false);
    ::close(d->timerFd);
    d->timerFd = -1;
    return false;
}

void TClockWatch::ReadClockTimer() {
    uint64_t expirations = 0;
    const ssize_t n = ::read(d->timerFd, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN) return;
    if (n < 0 && errno == ECANCELED) {
        d->clockSet = true;
        d->tell->start();
    }
    // A cancelled timer stays cancelled, and one that expired (the clock was
    // set beyond it) is spent: either way it is armed afresh.
    ArmClockTimer();
}

void TClockWatch::ReadZoneEvents() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(d->inotifyFd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event)) + event->len;
            // Lost events may have included the file: look at it.
            const bool overflow = event->mask & IN_Q_OVERFLOW;
            if (overflow || (event->len > 0 && d->zoneFileName == event->name)) {
                d->zoneTouched = true;
                d->tell->start();
            }
        }
    }
}

void TClockWatch::OnPrepareForSleep(bool start) {
    if (start)
        emit aboutToSleep();
    else
        emit resumed();
}
