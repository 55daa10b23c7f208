/*
 * Wraps QProcess::startDetached, mapping an empty program, a failed start or a non-positive pid to
 * 0.
 */
#include "ProgramRunner.h"

#include <QProcess>

qint64 TDetachedProgramRunner::StartDetached(const QString& program, const QStringList& arguments) {
    if (program.isEmpty()) return 0;
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid)) return 0;
    return pid > 0 ? pid : 0;
}
