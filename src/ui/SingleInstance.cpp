/*
 * Hands a start over to the instance that holds the data folder. Each round of a deadline loop
 * tries the lock first, so an instance that has ended lets this start run. It then checks for a
 * marked restore, reads the published handle, and checks that the handle's window caption contains
 * one of the titles before sending Show. Rounds sleep up to 200 ms until totalMs has passed.
 */
#include "SingleInstance.h"

#include "CommandDispatcher.h"
#include "CommandPort.h"
#include "Global.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>


namespace {

// The handle the running instance published, 0 when none can be read. The
// shared table is only read here: a start that hands over writes nothing.
quint32 PublishedHandle(const QString& sharedTableFile, const QString& programKey) {
    try {
        const std::unique_ptr<TRow> row = ReadSharedRow(sharedTableFile, programKey);
        if (!row || row->CellCount() < 2) return 0;
        // A cell that is not a number reads as 0, the same as no handle.
        return row->GetText(false, u',', 1, 2).toUInt();
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

THandOver HandOverToRunningInstance(TInstanceLock& lock, const QString& dataFolder,
                                    const QString& sharedTableFile,
                                    const QString& programKey, const QStringList& titles,
                                    int totalMs, const TActivation& activation) {
    const QDeadlineTimer deadline(totalMs);
    while (true) {
        // The lock is tried again each round, so an instance that ended during the wait lets this
        // start become the instance.
        if (lock.TryLock() == TInstanceLock::TState::Locked) return THandOver::BecameInstance;
        if (RestoreMarked(dataFolder)) return THandOver::RestoreRunning;
        const quint32 handle = PublishedHandle(sharedTableFile, programKey);
        // Each call may wait between 1 and 1000 ms. With 300 ms left, it waits 300; past the
        // deadline, it waits 1.
        const int wait = int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000));
        if (handle != 0) {
            const std::optional<QString> caption = QueryCommandPortCaption(handle, wait);
            // A handle whose window caption contains none of the titles is never sent a command.
            const bool ours =
                caption && std::any_of(titles.begin(), titles.end(),
                                       [&](const QString& t) { return caption->contains(t); });
            const auto send = [&](const TActivation& with) {
                return SendCommandPortCommand(
                    handle, HyCommand::Show, 0,
                    int(std::clamp<qint64>(deadline.remainingTime(), 1, 1000)), with);
            };
            // An instance of an earlier version refuses the activation words:
            // it is asked again without them.
            if (ours && (send(activation) || (activation != TActivation{} && send({}))))
                return THandOver::HandedOver;
        }
        if (deadline.hasExpired()) return THandOver::NotResponding;
        // Sleeps 200 ms, or only what is left of the deadline, and at least 1 ms.
        QThread::msleep(std::min<qint64>(200, std::max<qint64>(1, deadline.remainingTime())));
    }
}
