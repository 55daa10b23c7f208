#pragma once
// One instance per data folder. The running instance holds an advisory lock
// on the data folder itself; a start that finds the lock held hands over to
// that instance through its command port and never runs as an instance
// itself.

#include "CommandPort.h"
#include "DataFolderLock.h"

#include <QString>
#include <QStringList>

// The lock of a data folder: flock on the folder's own descriptor. It needs
// no disk space and no right to write, so a full disk or a read-only folder
// cannot make a start run unlocked, and it ends with the process that holds
// it (the descriptor is closed on exec, so started programs do not keep it).
using TInstanceLock = TDataFolderLock;

enum class THandOver {
    HandedOver,     // the running instance took the start over
    BecameInstance, // the lock came free (the other instance ended): run normally
    NotResponding,  // nothing answered in time
    RestoreRunning, // the companion program restores into the data folder
};

// Called when `lock` is held by another live process: asks the instance
// whose handle is published in the shared table to come to the front,
// trying again until `totalMs` have passed. Takes the lock when it comes
// free meanwhile. `activation` (the starter's activation token and startup
// id) goes with the request, so that the instance may take the front on
// Wayland. `titles` are the captions a window of this program may
// have (either language). A restore that holds the data folder (or waits
// for it) ends the attempt at once: there is no instance to hand over to.
THandOver HandOverToRunningInstance(TInstanceLock& lock, const QString& dataFolder,
                                    const QString& sharedTableFile,
                                    const QString& programKey, const QStringList& titles,
                                    int totalMs = 10000, const TActivation& activation = {});
