#pragma once
// A PulseAudio server of the test program's own with one null sink, so that
// real playback needs no sound device. Started on first use; everything the
// process plays afterwards goes to the null sink.

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

class NullSinkServer {
public:
    static NullSinkServer& Instance() {
        static NullSinkServer server;
        return server;
    }
    bool Running() const { return m_running; }
    ~NullSinkServer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(3000);
        }
    }

private:
    NullSinkServer() {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || !m_dir.isValid()) return;
        const QString runtime = m_dir.path();
        QDir(runtime).mkpath("pulse");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("HOME", runtime);
        env.insert("PULSE_RUNTIME_PATH", runtime + "/pulse");
        m_process.setProcessEnvironment(env);
        m_process.start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "--system=false",
                                       "-n", "--load=module-native-protocol-unix",
                                       "--load=module-null-sink sink_name=orbalume_null",
                                       "--log-target=stderr", "--log-level=error"});
        if (!m_process.waitForStarted(5000)) return;
        const QString socket = runtime + "/pulse/native";
        const QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(socket) && !deadline.hasExpired()) QThread::msleep(20);
        if (!QFileInfo::exists(socket)) return;
        // Everything this process plays from now on goes to the null sink.
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        qputenv("PULSE_SINK", "orbalume_null");
        m_running = true;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_running = false;
};
