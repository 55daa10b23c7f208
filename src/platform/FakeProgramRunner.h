#pragma once
// Test double of IProgramRunner: records every start instead of starting it.

#include "ProgramRunner.h"

#include <QSet>
#include <vector>

class TFakeProgramRunner : public IProgramRunner {
public:
    struct TStart {
        QString program;
        QStringList arguments;
        // The whole command as one list: program first.
        QStringList Command() const { return QStringList{program} + arguments; }
    };

    qint64 StartDetached(const QString& program, const QStringList& arguments) override {
        starts.push_back({program, arguments});
        if (failing.contains(program)) return 0;
        return nextPid++;
    }

    std::vector<TStart> starts;
    QSet<QString> failing; // programs whose start fails
    qint64 nextPid = 4242;
};
