// epd213 watch FILE: the picture shown through Panel::show() at the start and after every
// change. The folder is watched, not the file, so that a new file renamed over FILE counts as
// well as FILE written in place; only events that name FILE count.
#include "watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common.h"
#include "epd213/epd213.h"

namespace epd213::cli {
namespace {

constexpr const char *kCommand = "watch";

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

struct Events {
  bool named = false;        // an event named the file (or events were lost)
  bool folder_gone = false;  // the watched folder was removed or moved away
};

// Reads every inotify event waiting on `fd`.
Events drain(int fd, const std::string &name) {
  Events out;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    for (const char *p = buffer; p < buffer + n;) {
      const auto *event = reinterpret_cast<const inotify_event *>(p);
      if (event->mask & IN_Q_OVERFLOW) out.named = true;
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) out.folder_gone = true;
      if (event->len > 0 && name == event->name) out.named = true;
      p += sizeof(inotify_event) + event->len;
    }
  }
  return out;
}

// "10,20,40,16" and the number of windows.
std::string where(const RefreshCounts &c) {
  char text[96];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d in %d window%s", c.last_area.x, c.last_area.y,
                c.last_area.width, c.last_area.height, c.last_windows,
                c.last_windows == 1 ? "" : "s");
  return text;
}

// The line for a picture shown.
void report(const std::string &path, const RefreshCounts &c, const RefreshPolicy &policy) {
  const char *mode = policy.cleanup == Refresh::fast ? "fast" : "full";
  std::string what;
  switch (c.last_reason) {
    case ShowReason::first: what = std::string(mode) + " refresh of the whole glass"; break;
    case ShowReason::changed: what = "partial refresh of " + where(c); break;
    case ShowReason::count:
      what = std::string(mode) + " refresh of " + where(c) + ", after " +
             std::to_string(policy.full_every) + " partial ones";
      break;
    case ShowReason::time:
      what = std::string(mode) + " refresh of " + where(c) + ", on time";
      break;
    case ShowReason::area:
      what = std::string(mode) + " refresh of " + where(c) + ", a large change";
      break;
    case ShowReason::none:
    case ShowReason::unchanged: return;
  }
  std::printf("shown '%s': %s\n", path.c_str(), what.c_str());
  std::fflush(stdout);
}

class Watcher {
 public:
  Watcher(const Invocation &inv, const PanelChoice &choice, Panel &panel)
      : path_(inv.input),
        options_(picture_options(inv, choice.info->shape)),
        rotation_(inv.rotation),
        choice_(choice),
        panel_(panel) {}

  // Shows the file if it reads as a picture; 0, or the status to end with.
  int show() {
    Result<RedBitmap> picture = in_colours(path_.c_str(), options_, choice_);
    if (!picture.ok()) {
      // Reported once until something else happens: a file polled with --every, or written
      // in several steps, would repeat itself.
      if (last_error_ != picture.error().message()) {
        last_error_ = picture.error().message();
        std::fprintf(stderr, "epd213: watch: %s; the glass keeps the last picture\n",
                     picture.error().message());
      }
      return 0;
    }
    last_error_.clear();
    Canvas canvas(choice_.info->shape, rotation_);
    draw_picture(canvas, *picture);
    if (Error e = panel_.show(canvas); !e.ok()) return ended(e);
    report(path_, panel_.counts(), panel_.policy());
    if (Error e = panel_.sleep(); !e.ok()) return ended(e);
    return 0;
  }

  // A panel failure: the signal's status when a stop was asked for, else kPanel.
  int ended(const Error &e) {
    const int signal = stop_signal();
    (void)panel_.sleep();
    return fail(kCommand, e, signal != 0 ? 128 + signal : kPanel);
  }

 private:
  std::string path_;
  PictureOptions options_;
  epd213::Rotation rotation_;
  const PanelChoice &choice_;
  Panel &panel_;
  std::string last_error_;
};

}  // namespace

int watch(const Invocation &inv, const PanelChoice &choice) {
  const std::string &path = inv.input;
  const std::size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..")
    return fail(
        kCommand,
        Error(Errc::invalid_argument, "'%s' names a folder: give a picture file", path.c_str()),
        kUsage);

  const Fd events{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
  if (events.fd < 0)
    return fail(
        kCommand,
        Error(Errc::file_unreadable, "cannot watch files: inotify: %s", std::strerror(errno)),
        kOsErr);
  constexpr std::uint32_t watched_events =
      IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(events.fd, folder.c_str(), watched_events) < 0)
    return fail(kCommand,
                // The file's path only: it names the folder too, and a message holds ~240 bytes.
                Error(Errc::file_unreadable, "cannot watch the folder of '%s': %s", path.c_str(),
                      std::strerror(errno)),
                kNoInput);

  Result<Panel> panel = Panel::open(choice.config);
  if (!panel.ok()) return fail(kCommand, panel.error(), open_status(panel.error()));
  Watcher watcher(inv, choice, *panel);
  if (const int status = watcher.show(); status != 0) return status;

  const int timeout_ms = inv.every ? static_cast<int>(*inv.every * 1000) : -1;
  while (stop_signal() == 0) {
    pollfd fds[2] = {{events.fd, POLLIN, 0}, {stop_fd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0 && errno != EINTR)
      return watcher.ended(Error(Errc::file_unreadable, "cannot wait for changes of '%s': %s",
                                 path.c_str(), std::strerror(errno)));
    if (stop_signal() != 0) break;
    const Events seen = drain(events.fd, name);
    if (seen.folder_gone) {
      (void)panel->sleep();
      return fail(kCommand,
                  Error(Errc::file_not_found, "the folder '%s' of '%s' was removed or moved",
                        folder.c_str(), path.c_str()),
                  kNoInput);
    }
    if (ready == 0 || seen.named)
      if (const int status = watcher.show(); status != 0) return status;
  }
  // The panel sleeps after every picture. One never woken (no picture was shown) is left as it
  // is: putting it to sleep takes a reset, which the stop request would only interrupt.
  if (!panel->asleep())
    if (Error e = panel->sleep(); !e.ok()) return fail(kCommand, e, 128 + stop_signal());
  return 128 + stop_signal();
}

}  // namespace epd213::cli
