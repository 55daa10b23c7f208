#include "ProcessList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

// Readable QString values in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A directory laid out like /proc: <pid>/comm and the <pid>/exe link.
class FakeProc {
public:
    FakeProc() { EXPECT_TRUE(m_tmp.isValid()); }
    QString Root() const { return m_tmp.path(); }

    void Add(const QString& pid, const QByteArray& comm, const QString& exe = {}) {
        const QString dir = m_tmp.filePath(pid);
        ASSERT_TRUE(QDir().mkpath(dir));
        if (!comm.isNull()) {
            QFile file(dir + "/comm");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(comm);
        }
        if (!exe.isEmpty()) {
            ASSERT_TRUE(QFile::link(exe, dir + "/exe"));
        }
    }

private:
    QTemporaryDir m_tmp;
};

TEST(ProcProcessSource, NamesFromCommAndTheLongerExecutableName) {
    FakeProc proc;
    proc.Add("1", "systemd\n", "/usr/lib/systemd/systemd");
    // The kernel cuts comm at 15 characters; the executable holds the rest.
    proc.Add("20", "averyveryverylo\n", "/opt/x/averyveryverylongname");
    // A Windows program under a loader keeps its own name, not the loader's.
    proc.Add("300", "kxetray.exe\n", "/usr/bin/wine64-preloader");
    // A replaced executable's link carries a suffix.
    proc.Add("4000", "updated-daemon\n", "/usr/sbin/updated-daemon-bin (deleted)");
    // A kernel thread has no executable.
    proc.Add("7", "kworker/0:1\n");
    // Not processes, or not readable: skipped.
    proc.Add("self", "bash\n");
    proc.Add("55", QByteArray()); // ended while listing: no comm
    proc.Add("56", "\n");
    ASSERT_TRUE(QFile(proc.Root() + "/cpuinfo").open(QIODevice::WriteOnly));

    const auto entries = TProcProcessSource(proc.Root()).Processes();
    ASSERT_TRUE(entries.has_value());
    std::vector<std::pair<QString, qint64>> got;
    for (const TProcessEntry& e : *entries) got.emplace_back(e.name, e.pid);
    const std::vector<std::pair<QString, qint64>> expected{{"systemd", 1},
                                                           {"kworker/0:1", 7},
                                                           {"averyveryverylongname", 20},
                                                           {"kxetray.exe", 300},
                                                           {"updated-daemon-bin", 4000}};
    EXPECT_EQ(got, expected);
}

TEST(ProcProcessSource, MissingRootGivesNoList) {
    EXPECT_FALSE(TProcProcessSource("/nonexistent/proc").Processes().has_value());
}

TEST(ProcProcessSource, RealProcListsThisProcess) {
    const auto entries = TProcProcessSource().Processes();
    ASSERT_TRUE(entries.has_value());
    const QString self = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).fileName();
    bool found = false;
    for (const TProcessEntry& e : *entries)
        if (e.pid == getpid()) {
            found = true;
            EXPECT_EQ(e.name, self);
        }
    EXPECT_TRUE(found);
}

} // namespace
