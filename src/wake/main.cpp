// orbalume-wake: holds one wake alarm for the program. A timerfd on
// CLOCK_REALTIME_ALARM wakes the computer from suspend at its moment; making
// one needs CAP_WAKE_ALARM, which the package sets on this small file alone,
// so the program itself never holds the capability.
//
// Its parent speaks to it through standard input and output, one line each:
//   on start        -> "READY" or "ERR <reason>" (then it ends)
//   "ARM <seconds>" -> "OK" or "ERR <reason>"   (seconds since the epoch)
//   "DISARM"        -> "OK"
// Anything else is answered "ERR unknown command". It ends when its input
// closes, which takes the alarm with it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

void Reply(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool Arm(int fd, long long seconds) {
    itimerspec when{};
    when.it_value.tv_sec = time_t(seconds);
    return timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
}

int NewAlarm() {
    return timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
}

} // namespace

int main() {
    int fd = NewAlarm();
    if (fd < 0) {
        Reply(std::string("ERR ") + std::strerror(errno));
        return 1;
    }
    Reply("READY");
    std::string pending;
    char buffer[256];
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            unsigned long long expirations = 0;
            (void)!read(fd, &expirations, sizeof expirations); // the computer is awake
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) return 0; // the program is gone
        pending.append(buffer, size_t(n));
        if (pending.size() > 4096) return 1; // not a line protocol peer
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "DISARM") {
                // A new, never armed timer: a disarmed alarm timer keeps
                // showing its old moment in /proc, which would mislead.
                const int fresh = NewAlarm();
                if (fresh < 0) {
                    Arm(fd, 0); // a zero moment disarms
                } else {
                    close(fd);
                    fd = fresh;
                }
                Reply("OK");
            } else if (line.rfind("ARM ", 0) == 0) {
                char* rest = nullptr;
                errno = 0;
                const long long seconds = std::strtoll(line.c_str() + 4, &rest, 10);
                if (errno || rest == line.c_str() + 4 || *rest || seconds <= 0)
                    Reply("ERR bad moment");
                else if (Arm(fd, seconds))
                    Reply("OK");
                else
                    Reply(std::string("ERR ") + std::strerror(errno));
            } else {
                Reply("ERR unknown command");
            }
        }
    }
}
