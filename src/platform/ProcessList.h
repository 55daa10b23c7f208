#pragma once
// The running processes of the system, read from the proc file system.

#include <QString>

#include <optional>
#include <vector>

struct TProcessEntry {
    QString name; // executable file name
    qint64 pid = 0;
};

class IProcessSource {
public:
    virtual ~IProcessSource() = default;
    // Every process that could be read; none when the list cannot be taken.
    virtual std::optional<std::vector<TProcessEntry>> Processes() const = 0;
};

// Reads /proc (or another root with the same layout, for tests). The name is
// the process's command name (/proc/<pid>/comm); the kernel cuts it at 15
// characters, so when the base name of the executable (/proc/<pid>/exe)
// continues it, that longer name is used. A program started by an
// interpreter or loader keeps its own command name rather than the
// interpreter's. Processes that end or cannot be read while listing are
// skipped; entries come in ascending process id order.
class TProcProcessSource : public IProcessSource {
public:
    explicit TProcProcessSource(QString root = QStringLiteral("/proc"));
    std::optional<std::vector<TProcessEntry>> Processes() const override;

private:
    QString m_root;
};
