// The panel an invocation drives (--panel, EPD213_PANEL, --waveform, the revision settings) and
// the list of epd213 panels.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "epd213/names.h"

namespace epd213::cli {
namespace {

// The known ids, comma-separated.
std::string known_ids() {
  std::string out;
  for (const PanelInfo &p : panels()) {
    if (!out.empty()) out += ", ";
    out += p.id;
  }
  return out;
}

// Always lists in the order full, fast, partial. The commas have no space after them, so the list
// stays one word in the table of print_panels.
std::string refresh_kinds(const PanelInfo &p) {
  std::string out;
  for (const Refresh mode : {Refresh::full, Refresh::fast, Refresh::partial})
    if (p.refreshes(mode)) {
      if (!out.empty()) out += ',';
      out += to_string(mode);
    }
  return out;
}

// Largest waveform file read: far above every controller's length, so a wrong file is told
// by its length, not read whole.
constexpr std::size_t kMaxWaveformBytes = 4096;

// Returns kOk with the file's bytes in out, or reports the error itself and returns the status for
// it. The length is not judged here but in choose_panel, which knows the panel.
int read_waveform(const char *command, const std::string &path, std::vector<std::uint8_t> &out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // Saved before later calls can change errno. info is zeroed, so its mode can be tested below
  // even if fstat did not run or failed.
  const int open_errno = errno;
  // Opening a directory for reading succeeds, so the type has to be tested separately.
  if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    // Has to be worked out before close, which may overwrite the errno left by fstat.
    const int e = fd < 0 ? open_errno : S_ISDIR(info.st_mode) ? EISDIR : errno;
    if (fd >= 0) ::close(fd);
    const bool missing = e == ENOENT || e == ENOTDIR;
    return fail(command,
                Error(missing ? Errc::file_not_found : Errc::file_unreadable,
                      "cannot read waveform '%s': %s", path.c_str(),
                      missing       ? "no such file"
                      : e == EISDIR ? "it is a directory, not a file"
                      : e == EACCES ? "permission denied"
                                    : std::strerror(e)),
                kNoInput);
  }
  // One byte more than the limit tells a file of exactly 4096 bytes from a longer one, which fills
  // all 4097.
  out.resize(kMaxWaveformBytes + 1);
  std::size_t used = 0;
  // read may return less than asked, for example from a pipe, so the pieces are gathered until the
  // end of the file or a full buffer.
  while (used < out.size()) {
    const ssize_t got = ::read(fd, out.data() + used, out.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int e = errno;
      ::close(fd);
      return fail(command,
                  Error(Errc::file_unreadable, "cannot read waveform '%s': %s", path.c_str(),
                        std::strerror(e)),
                  kNoInput);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  out.resize(used);
  return kOk;
}

}  // namespace

// Settles the panel and tests the options against it, leaving the waveform file until last, so a
// usage error is reported before the file is opened. out is complete only when kOk comes back.
int choose_panel(const Invocation &inv, const char *command, PanelChoice &out) {
  const char *env = std::getenv("EPD213_PANEL");
  // An EPD213_PANEL that is set but empty counts as not set. from_env also lets the error below
  // name the source of a bad id.
  const bool from_env = inv.panel.empty() && env != nullptr && *env != '\0';
  const std::string id = !inv.panel.empty() ? inv.panel : from_env ? env : "";
  // Without an id the first entry of panels() is taken, so the order of that list decides the
  // default.
  out.info = id.empty() ? panels().data() : find_panel(id);
  if (out.info == nullptr) {
    const std::string known = known_ids();
    return fail(command,
                Error(Errc::invalid_argument, "unknown panel '%.40s' (%s); known panels: %s",
                      id.c_str(), from_env ? "EPD213_PANEL" : "--panel", known.c_str()),
                kUsage);
  }
  const PanelInfo &p = *out.info;
  if (p.needs_waveform() && inv.waveform_file.empty()) {
    return fail(command,
                Error(Errc::invalid_argument,
                      "panel %s needs --waveform FILE, a waveform of %d bytes from its maker; "
                      "epd213 ships none",
                      p.id, p.waveform_bytes),
                kUsage);
  }
  if (!p.needs_waveform() && !inv.waveform_file.empty())
    return fail(command,
                Error(Errc::invalid_argument,
                      "panel %s holds its own waveform: leave out --waveform", p.id),
                kUsage);
  // Only a refresh asked for by option is tested; an empty one is left to the command's own
  // default.
  if (inv.refresh && !p.refreshes(*inv.refresh))
    return fail(command,
                Error(Errc::invalid_argument, "panel %s has no %s refresh (it makes %s)", p.id,
                      to_string(*inv.refresh), refresh_kinds(p).c_str()),
                kUsage);
  if (inv.ink == Color::red && p.colors != Colors::black_white_red)
    return fail(command,
                Error(Errc::invalid_argument,
                      "red asked of panel %s, which shows black and white only", p.id),
                kUsage);
  if (inv.region) {  // on the view --rotate gives of the panel's glass
    // The view has the turned size: on a 250 x 122 glass, --rotate 90 gives 122 x 250, so a region
    // at X 130 is refused there but accepted unturned.
    const Canvas view(p.shape, inv.rotation);
    const Rect &r = *inv.region;
    if (r.x >= view.width() || r.y >= view.height())
      return fail(command,
                  Error(Errc::invalid_argument,
                        "bad region '%d,%d,%d,%d': it lies wholly off the glass (%d x %d)", r.x,
                        r.y, r.width, r.height, view.width(), view.height()),
                  kUsage);
  }
  if (!inv.waveform_file.empty()) {
    if (const int status = read_waveform(command, inv.waveform_file, out.waveform); status != kOk)
      return status;
    // A wrong length gives kDataErr, not kUsage, because the file is at fault and not the command
    // line. A file of 5000 bytes is reported as "more than 4096 bytes", since reading stopped
    // there.
    if (out.waveform.size() != static_cast<std::size_t>(p.waveform_bytes))
      return fail(
          command,
          Error(Errc::invalid_argument,
                "waveform '%s' is %s%zu bytes, panel %s's controller takes exactly %d",
                inv.waveform_file.c_str(),
                out.waveform.size() > kMaxWaveformBytes ? "more than " : "",
                out.waveform.size() > kMaxWaveformBytes ? kMaxWaveformBytes : out.waveform.size(),
                p.id, p.waveform_bytes),
          kDataErr);
  }
  // Starts from a fresh config so that nothing from an earlier use of out remains. An offset or
  // VCOM of -1 is passed on unchanged and means the panel's own.
  out.config = PanelConfig{};
  out.config.panel = p.id;
  out.config.x_offset = inv.x_offset;
  out.config.vcom = inv.vcom;
  out.config.waveform = out.waveform;
  return kOk;
}

// An invalid argument is split by its wording: a message containing "waveform" counts as bad file
// data, another as usage. Rewording such messages therefore changes the exit status.
int open_status(const Error &error) {
  if (error.code() != Errc::invalid_argument) return kBoard;
  return std::strstr(error.message(), "waveform") != nullptr ? kDataErr : kUsage;
}

void print_panels() {
  for (const PanelInfo &p : panels()) {
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", p.shape.width, p.shape.height);
    char waveform[64] = "";
    if (p.needs_waveform())
      std::snprintf(waveform, sizeof waveform, "  waveform %d bytes (--waveform)",
                    p.waveform_bytes);
    // The widths are minimums, so a longer entry shifts its line instead of being cut. The 19
    // characters of 213-ssd1680-hostlut just fit the first column of 20. waveform stays an empty
    // string for panels that need none.
    std::printf("%-20s %-8s %-9s %-4s %-18s %s%s%s\n", p.id, size, p.controller,
                p.colors == Colors::black_white_red ? "bwr" : "bw", refresh_kinds(p).c_str(),
                p.recognise, p.is_default ? " (default)" : "", waveform);
  }
}

}  // namespace epd213::cli
