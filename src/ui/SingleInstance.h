#pragma once
// One instance per data folder. The running instance holds a lock file in
// its data folder; a start that finds the lock held hands over to that
// instance through its command port and never runs as an instance itself.

#include <QString>
#include <QStringList>

class QLockFile;

// The lock of a data folder (a folder path with a trailing "/").
QString InstanceLockPath(const QString& dataFolder);

enum class THandOver {
    HandedOver,     // the running instance took the start over
    BecameInstance, // the lock came free (the other instance ended): run normally
    NotResponding,  // nothing answered in time
};

// Called when `lock` is held by another live process: asks the instance
// whose handle is published in the shared table to come to the front,
// trying again until `totalMs` have passed. Takes the lock when it comes
// free meanwhile. `titles` are the captions a window of this program may
// have (either language).
THandOver HandOverToRunningInstance(QLockFile& lock, const QString& sharedTableFile,
                                    const QString& programKey, const QStringList& titles,
                                    int totalMs = 10000);
