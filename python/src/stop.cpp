#include "stop.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "board_core.h"
#include "epd213/panel.h"

namespace epd213::python {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = 2;

// Guards alive in any thread; the handlers are ours while there is one.
std::mutex g_mutex;
int g_guards = 0;
struct sigaction g_previous[kSignalCount];  // what the guard replaced; read by the handler
bool g_installed[kSignalCount] = {};
// Signals caught by the guard's handler; `g_pending` those of the guards alive.
std::atomic<unsigned long> g_caught{0};
std::atomic<int> g_pending{0};
static_assert(std::atomic<unsigned long>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void on_signal(int sig, siginfo_t *info, void *context) {
  if (g_pending.fetch_add(1) > 0) _exit(128 + sig);  // the second one ends the program at once
  g_caught.fetch_add(1);
  request_stop();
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

StopGuard::StopGuard() {
  const std::lock_guard lock(g_mutex);
  first_ = g_caught.load();
  if (g_guards++ > 0) return;
  g_pending.store(0);
  for (int i = 0; i < kSignalCount; ++i) {
    g_installed[i] = false;
    struct sigaction current {};
    if (sigaction(kSignals[i], nullptr, &current) != 0 || !has_handler(current)) continue;
    g_previous[i] = current;
    struct sigaction ours {};
    ours.sa_sigaction = on_signal;
    ours.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    for (int other : kSignals) sigaddset(&ours.sa_mask, other);
    g_installed[i] = sigaction(kSignals[i], &ours, nullptr) == 0;
  }
}

StopGuard::~StopGuard() {
  const std::lock_guard lock(g_mutex);
  if (--g_guards > 0) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (!g_installed[i]) continue;
    // A handler set meanwhile (signal.signal in another thread) stays.
    struct sigaction current {};
    if (sigaction(kSignals[i], nullptr, &current) == 0 && is_ours(current))
      sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  // The stop was for the operations under way; later ones run again.
  detail::clear_stop();
  g_pending.store(0);
}

bool StopGuard::signalled() const { return g_caught.load() != first_; }

}  // namespace epd213::python
