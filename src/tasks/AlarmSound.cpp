#include "AlarmSound.h"

#include "HyFileUtils.h"
#include "TaskRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <utility>

// --- TQtAlarmTimer ---

TQtAlarmTimer::TQtAlarmTimer() : m_timer(std::make_unique<QTimer>()) {
    // A coarse timer may drift by 5 % of the interval, which would blur the
    // 150 ms gap between two plays.
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
        if (OnTick) OnTick();
    });
}

TQtAlarmTimer::~TQtAlarmTimer() = default;

void TQtAlarmTimer::Start(int intervalMs) {
    m_timer->start(std::max(intervalMs, 0));
}

void TQtAlarmTimer::Stop() {
    m_timer->stop();
}

bool TQtAlarmTimer::Active() const {
    return m_timer->isActive();
}

int TQtAlarmTimer::Interval() const {
    return m_timer->interval();
}

// --- TAlarmSound ---

TAlarmSound::TAlarmSound(ISoundPlayer& player, IAlarmTimer& timer, QString folder,
                         TRow* taskSettings)
    : m_player(player), m_timer(timer), m_folder(std::move(folder)), m_settings(taskSettings) {
    m_timer.OnTick = [this] { Tick(); };
}

TAlarmSound::~TAlarmSound() {
    m_timer.Stop();
    m_timer.OnTick = nullptr;
}

void TAlarmSound::Start(int repeats, int intervalMs) {
    m_repeatsLeft = repeats;
    m_timer.Start(intervalMs);
}

void TAlarmSound::Stop() {
    m_timer.Stop();
    m_repeatsLeft = 0;
    m_player.Stop();
}

QString TAlarmSound::AlarmFile() const {
    return m_folder + ReadTaskSettings(m_settings).alarmFile;
}

void TAlarmSound::Tick() {
    // A tick already queued when the alarm was switched off plays nothing.
    if (!m_timer.Active()) return;
    const QString name = ReadTaskSettings(m_settings).alarmFile;
    const QString file = m_folder + name;
    // What the length helper cannot read got the 149 ms interval from the
    // task check; playing it anyway would cut itself off at every tick.
    const bool readable = !name.isEmpty() && WavLength(file) >= 0;
    if (!readable || !m_player.Play(file)) m_player.Beep();
    if (--m_repeatsLeft <= 0) m_timer.Stop();
}

// --- The alarm-sound folder ---

bool EnsureAlarmFolder(const QString& programFolder, const QString& alarmFolder) {
    if (QFileInfo(alarmFolder).isDir()) return true;
    const QString shipped = programFolder + QStringLiteral("Media/Timer");
    if (QFileInfo(shipped).isDir()) CopyFolderTree(shipped, alarmFolder, true);
    return QDir().mkpath(alarmFolder);
}

QStringList AlarmSoundNames(const QString& folder) {
    return ListFiles(folder, QStringLiteral("wav")).value_or(QStringList());
}

namespace {

bool CopyReplacing(const QString& source, const QString& destination) {
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly)) return false;
    // The whole new file appears at once, or the old one stays; this also
    // holds when the user picks a file of the folder itself.
    QSaveFile out(destination);
    if (!out.open(QIODevice::WriteOnly)) return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!in.atEnd()) {
        const QByteArray bytes = in.read(kChunk);
        if (bytes.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return false;
        }
        if (out.write(bytes) != bytes.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

} // namespace

QStringList AddAlarmSounds(const QString& folder, const QStringList& files) {
    QStringList added;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        if (name.isEmpty()) continue;
        if (CopyReplacing(file, folder + name)) added << name;
    }
    return added;
}

int SelectionAfterRemoval(int removed, int countAfter) {
    if (countAfter <= 0) return -1;
    return std::clamp(removed, 0, countAfter - 1);
}
