#pragma once
// Starting programs: the one place where the program hands a process to the
// system. Always an executable and an argument list, never a shell command.

#include <QString>
#include <QStringList>

class IProgramRunner {
public:
    virtual ~IProgramRunner() = default;
    // Starts the program detached from this process (it outlives it) in the
    // current working folder; returns its process id, 0 when it did not start.
    virtual qint64 StartDetached(const QString& program, const QStringList& arguments) = 0;
};

// Starts programs with QProcess::startDetached.
class TDetachedProgramRunner : public IProgramRunner {
public:
    qint64 StartDetached(const QString& program, const QStringList& arguments) override;
};
