// The stop request and the SIGINT and SIGTERM handlers that make it (epd213/stop.h).
#include "epd213/stop.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace epd213 {

namespace {

// Set from signal handlers, so it must be lock-free: an int is on every Pi (ARMv6 has word-sized
// but no byte-sized atomic instructions, so std::atomic<bool> is not).
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = 2;

// StopSignals alive in any thread; the handlers are ours while there is one.
std::mutex g_mutex;
int g_alive = 0;
struct sigaction g_previous[kSignalCount];  // what ours replaced; read by the handler
bool g_chain = false;                       // the handler calls the one it replaced
bool g_installed[kSignalCount] = {};
// Signals caught: all of them, those since the handlers went in, and the first of these.
std::atomic<unsigned long> g_caught{0};
std::atomic<int> g_pending{0};
std::atomic<int> g_first{0};
std::atomic<int> g_wake_write{-1};
int g_wake_read = -1;
static_assert(std::atomic<unsigned long>::is_always_lock_free);

void on_signal(int sig, siginfo_t *info, void *context) {
  if (g_pending.fetch_add(1) > 0) _exit(128 + sig);  // the second one ends the program at once
  g_first.store(sig);
  g_caught.fetch_add(1);
  request_stop();
  const char byte = 1;
  if (const int fd = g_wake_write.load(); fd >= 0) (void)!::write(fd, &byte, 1);
  if (!g_chain) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != sig) continue;
    const struct sigaction &previous = g_previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0)
      previous.sa_sigaction(sig, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
      previous.sa_handler(sig);
  }
}

bool is_ours(const struct sigaction &action) {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == on_signal;
}

bool has_handler(const struct sigaction &action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return !is_ours(action);
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

}  // namespace

void request_stop() noexcept { g_stop.store(1, std::memory_order_relaxed); }
bool stop_requested() noexcept { return g_stop.load(std::memory_order_relaxed) != 0; }
void clear_stop() noexcept { g_stop.store(0, std::memory_order_relaxed); }

StopSignals::StopSignals(Take take) {
  const std::lock_guard lock(g_mutex);
  first_ = g_caught.load();
  if (g_alive++ > 0) return;
  g_pending.store(0);
  g_first.store(0);
  g_chain = take == Take::handled_only;
  if (g_wake_read < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      g_wake_read = ends[0];
      g_wake_write.store(ends[1]);
    }
  }
  for (int i = 0; i < kSignalCount; ++i) {
    g_installed[i] = false;
    struct sigaction current {};
    if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
    if (take == Take::handled_only && !has_handler(current)) continue;
    g_previous[i] = current;
    struct sigaction ours {};
    ours.sa_sigaction = on_signal;
    ours.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    for (int other : kSignals) sigaddset(&ours.sa_mask, other);
    g_installed[i] = sigaction(kSignals[i], &ours, nullptr) == 0;
  }
}

StopSignals::~StopSignals() {
  const std::lock_guard lock(g_mutex);
  if (--g_alive > 0) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (!g_installed[i]) continue;
    // A handler set meanwhile (by another thread) stays.
    struct sigaction current {};
    if (sigaction(kSignals[i], nullptr, &current) == 0 && is_ours(current))
      sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  // The stop was for the operations under way; later ones run again.
  clear_stop();
  g_pending.store(0);
  g_first.store(0);
  char drain[64];
  while (g_wake_read >= 0 && ::read(g_wake_read, drain, sizeof drain) > 0) {
  }
}

int StopSignals::signal() const noexcept { return g_caught.load() != first_ ? g_first.load() : 0; }

int StopSignals::wake_fd() noexcept {
  const std::lock_guard lock(g_mutex);
  return g_alive > 0 ? g_wake_read : -1;
}

}  // namespace epd213
