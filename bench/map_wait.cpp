// Starts a command and prints the milliseconds from its start until a window
// whose title matches a pattern is viewable on the X display, then ends the
// command. The wait follows the X server's map events instead of polling, so
// the measurement takes no processor from the program being measured.
//
//   map_wait PATTERN COMMAND [ARGS...]
//
// PATTERN is an ECMAScript regular expression over the UTF-8 title
// (_NET_WM_NAME, else WM_NAME). Exit status 0 with the time on stdout, 1 when
// no such window appeared within 30 s or the command ended first.

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

struct TFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using TReply = std::unique_ptr<T, TFree>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    TReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string Title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netName, xcb_atom_t utf8) {
    for (auto [property, type] :
         {std::pair{netName, utf8},
          std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_GET_PROPERTY_TYPE_ANY)}}) {
        TReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr));
        if (reply && xcb_get_property_value_length(reply.get()) > 0)
            return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               size_t(xcb_get_property_value_length(reply.get())));
    }
    return {};
}

// Looks for a viewable window with a matching title among the top-level
// windows and, under a reparenting window manager, inside their frames. New
// frames are watched for the mapping of the window they hold.
bool Found(xcb_connection_t* c, xcb_window_t w, int depth, const std::regex& pattern,
           xcb_atom_t netName, xcb_atom_t utf8) {
    TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        TReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (std::regex_search(Title(c, children[i], netName, utf8), pattern)) return true;
        if (depth < 2 && Found(c, children[i], depth + 1, pattern, netName, utf8)) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: map_wait PATTERN COMMAND [ARGS...]\n");
        return 2;
    }
    const std::regex pattern(argv[1]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "map_wait: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t netName = Atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(c, "UTF8_STRING");
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(c);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The command's own output would mix with the figure.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    auto end = [&](int status) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        xcb_disconnect(c);
        return status;
    };

    const auto deadline = start + std::chrono::seconds(30);
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_CREATE_NOTIFY) {
                // A frame of the window manager: its child's mapping counts.
                const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
                xcb_change_window_attributes(
                    c, reinterpret_cast<xcb_create_notify_event_t*>(event)->window,
                    XCB_CW_EVENT_MASK, &mask);
            }
            std::free(event);
        }
        // Looked at after every event and, without events, every few
        // milliseconds: a window mapped inside a frame made just before its
        // event mask was set reports nothing.
        if (Found(c, root, 0, pattern, netName, utf8)) {
            const auto mapped = std::chrono::steady_clock::now();
            std::printf(
                "%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(mapped - start).count()));
            return end(0);
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "map_wait: the command ended before its window was mapped\n");
            xcb_disconnect(c);
            return 1;
        }
        xcb_flush(c);
        poll(&fd, 1, 5);
    }
    std::fprintf(stderr, "map_wait: no window matched within 30 s\n");
    return end(1);
}
