// Panel::show() on the simulated board: only what changed goes out, in the refresh the policy
// chooses, and the glass ends up as the picture after every call.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "epd213/canvas.h"
#include "panel_fixture.h"

using epd213::Errc;
using epd213::Frame;
using epd213::Panel;
using epd213::PanelConfig;
using epd213::Rect;
using epd213::Refresh;
using epd213::RefreshPolicy;
using epd213::ShowReason;
using epdsim::ReportKind;
using epdsim::Waveform;

namespace {

// Drives Panel::show() against a simulated board and judges each call from three sides: the glass
// and RAM planes, the simulator's list of refreshes (mode and window), and the panel's own
// counts(). Most tests send pictures through show_ok(), which checks the glass, and then look at
// the last refresh and the reason the driver gives for it. open_with() starts over with a new
// board and policy, so a table case inherits no refreshes or counts from the one before.
// Coordinates are landscape, 250 wide and 122 high. In y the driver works in bands: rows 0-1, then
// eight rows at a time from row 2, which is why expected windows are often taller than the change.
constexpr Rect kWhole = {0, 0, 250, 122};

// A copy of `frame` with the landscape rectangle `r` inverted.
Frame inverted(Frame frame, Rect r) {
  // `frame` is a by-value copy, so the caller's picture stays as it was. right() and bottom() are
  // exclusive, and `r` must lie on the glass because nothing here clips it. Inverting the same
  // rectangle twice restores the picture.
  for (int y = r.y; y < r.bottom(); ++y)
    for (int x = r.x; x < r.right(); ++x)
      frame.set(x, y, frame.white(x, y) ? epd213::Color::black : epd213::Color::white);
  return frame;
}

// Tests that don't call open_with() use the panel the base fixture has already opened.
class Show : public ApiPanel {
 protected:
  void open_with(const RefreshPolicy &policy) {
    // The old panel goes first, so that anything its destructor does still meets the board it was
    // opened on, and the reset then wipes it from the records.
    panel_.reset();
    epdsim::reset();
    PanelConfig config;
    config.policy = policy;
    open(config);
  }
  // show(), then the glass must be `frame` and both RAM planes agree.
  void show_ok(const Frame &frame) {
    const epd213::Error e = panel_->show(frame);
    // ASSERT_TRUE returns from this helper only: after a failed show() the calling test carries on
    // with its own checks.
    ASSERT_TRUE(e.ok()) << e.message();
    EXPECT_EQ(glass_mismatches(frame), 0);
    EXPECT_EQ(plane_mismatches(), 0);
  }
  // Modes of the refreshes since the last simulator reset, oldest first, so after open_with()
  // entry 0 belongs to the first show().
  static std::vector<Waveform> modes() {
    std::vector<Waveform> out;
    for (const auto &r : epdsim::refreshes()) out.push_back(r.mode);
    return out;
  }
};

// Random pictures are used so that a part left unsent or put in the wrong place shows up as
// mismatches, which a plain white picture could hide. The fixed seed makes a failure repeatable.
TEST_F(Show, FirstShowIsAFullRefreshOfTheWholeGlass) {
  std::mt19937 rng(1);
  show_ok(random_frame(rng));
  ASSERT_EQ(epdsim::refreshes().size(), 1u);
  EXPECT_EQ(epdsim::refreshes()[0].mode, Waveform::full);
  EXPECT_EQ(epdsim::refreshes()[0].window, (epdsim::Window{0, 0, 250, 122}));
  EXPECT_EQ(panel_->counts().last_reason, ShowReason::first);
  EXPECT_EQ(panel_->counts().full, 1u);

  RefreshPolicy partial_first;
  // This changes the waveform only. The driver does not yet know what the glass holds, so the
  // window must still cover all of it.
  partial_first.first_full = false;
  open_with(partial_first);
  show_ok(random_frame(rng));
  EXPECT_EQ(modes(), std::vector<Waveform>{Waveform::partial});
  EXPECT_EQ(epdsim::refreshes()[0].window, (epdsim::Window{0, 0, 250, 122}));
}

TEST_F(Show, AnUnchangedPictureSendsNothing) {
  std::mt19937 rng(2);
  Frame frame = random_frame(rng);
  show_ok(frame);
  // Bits of sources 122-127 are not on the glass: a change there is no change.
  frame.bytes[Frame::kRowBytes - 1] ^= 0x3F;
  const std::size_t mark = epdsim::recording().size();
  for (int i = 0; i < 3; ++i) show_ok(frame);
  EXPECT_TRUE(epdsim::recording_since(mark).empty()) << "no lgpio call at all";
  EXPECT_EQ(epdsim::refreshes().size(), 1u);
  EXPECT_EQ(panel_->counts().unchanged, 3u);
  EXPECT_EQ(panel_->counts().last_reason, ShowReason::unchanged);
  EXPECT_EQ(panel_->counts().last_windows, 0);
  EXPECT_EQ(panel_->counts().last_area, Rect{});
}

TEST_F(Show, AChangeIsAPartialRefreshOfItsAlignedArea) {
  const Frame white = filled(0xFF);
  show_ok(white);
  // The cases include the first and the last pixel of the glass, and a two-row change across a
  // band edge: rows 9-10 touch bands 2-9 and 10-17, so {100, 9, 30, 2} goes out as rows 2-17, 16
  // high.
  const struct {
    Rect change;
  } cases[] = {
      {{10, 20, 5, 3}}, {{0, 0, 1, 1}}, {{249, 121, 1, 1}}, {{100, 9, 30, 2}}, {{60, 40, 100, 40}}};
  Frame now = white;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.change.x << "," << c.change.y);
    now = inverted(now, c.change);
    show_ok(now);
    // The expected window comes from the driver's own alignment, so this test checks that show()
    // applies it; the literal windows in other tests pin the numbers.
    const Rect want = Panel::aligned(c.change);
    const epdsim::PanelRefresh r = epdsim::refreshes().back();
    EXPECT_EQ(r.mode, Waveform::partial);
    EXPECT_EQ(r.window, (epdsim::Window{want.x, want.y, want.width, want.height}));
    // The reported area is the aligned one, not the bare change.
    EXPECT_EQ(panel_->counts().last_area, want);
    EXPECT_EQ(panel_->counts().last_reason, ShowReason::changed);
    EXPECT_EQ(panel_->counts().last_windows, 1);
    // The second plane matches, so the next partial refresh compares against the right picture.
    now = inverted(now, c.change);
    // Back to white, so that the next case differs from the glass by its own rectangle alone.
    show_ok(now);
  }
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
}

// Which refresh each show() of a small change makes, for several policies.
TEST_F(Show, CleanUpRefreshesComeWhereThePolicySays) {
  using W = Waveform;
  const struct {
    const char *what;
    // Partial refreshes allowed between two clean-ups. With 2, shows 1, 4 and 7 clean up and the
    // shows between them are partial; 0 switches the count off.
    int full_every;
    // The first show uses this mode as well, so the fast case starts with W::fast.
    Refresh cleanup;
    std::vector<W> modes;  // the first show, then 7 small changes
  } cases[] = {
      {"every 5",
       5,
       Refresh::full,
       {W::full, W::partial, W::partial, W::partial, W::partial, W::partial, W::full, W::partial}},
      {"every 2",
       2,
       Refresh::full,
       {W::full, W::partial, W::partial, W::full, W::partial, W::partial, W::full, W::partial}},
      {"every 2, fast",
       2,
       Refresh::fast,
       {W::fast, W::partial, W::partial, W::fast, W::partial, W::partial, W::fast, W::partial}},
      {"never by count",
       0,
       Refresh::full,
       {W::full, W::partial, W::partial, W::partial, W::partial, W::partial, W::partial,
        W::partial}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    RefreshPolicy policy;
    policy.full_every = c.full_every;
    policy.cleanup = c.cleanup;
    open_with(policy);
    Frame frame = filled(0xFF);
    show_ok(frame);
    int since = 0;
    for (int i = 0; i < 7; ++i) {
      // Blocks 20 pixels apart and 10 wide don't overlap, so every step is a real change of the
      // same small size.
      frame = inverted(frame, {10 + 20 * i, 50, 10, 10});
      show_ok(frame);
      // Entry 0 of `modes` is the first show, so change i is entry i + 1. Testing for "not
      // partial" covers both full and fast clean-ups.
      const bool cleanup = c.modes[i + 1] != W::partial;
      // The clean-up itself resets the count to 0. For "every 2" the seven values are 1, 2, 0, 1,
      // 2, 0, 1.
      since = cleanup ? 0 : since + 1;
      EXPECT_EQ(panel_->counts().last_reason, cleanup ? ShowReason::count : ShowReason::changed);
      EXPECT_EQ(panel_->counts().partial_since_cleanup, since);
    }
    EXPECT_EQ(modes(), c.modes);
    // A clean-up still sends only the changed area: the rest is in the panel's memory.
    EXPECT_EQ(epdsim::refreshes().back().window, (epdsim::Window{130, 50, 10, 16}));
  }
}

TEST_F(Show, CleanUpAfterTheMinutesGiven) {
  RefreshPolicy policy;
  policy.full_every = 0;
  policy.full_after_minutes = 10;
  open_with(policy);
  Frame frame = filled(0xFF);
  show_ok(frame);
  std::vector<ShowReason> reasons;
  for (int minute = 1; minute <= 21; ++minute) {
    std::this_thread::sleep_for(std::chrono::minutes(1));  // on the virtual clock
    frame = inverted(frame, {5 * minute, 30, 4, 4});
    show_ok(frame);
    reasons.push_back(panel_->counts().last_reason);
    EXPECT_LT(panel_->counts().ms_since_cleanup, 10u * 60'000u);
  }
  std::vector<int> cleanups;
  for (std::size_t i = 0; i < reasons.size(); ++i)
    if (reasons[i] == ShowReason::time) cleanups.push_back(static_cast<int>(i) + 1);
  // Ten minutes and the refreshes' own time have passed by the 10th show after a clean-up.
  EXPECT_EQ(cleanups, (std::vector<int>{10, 20}));
  EXPECT_EQ(epdsim::refresh_count(Waveform::full), 3u);
}

TEST_F(Show, CleanUpWhenTheChangedAreaIsMoreThanTheShare) {
  const struct {
    // Fraction of the 250 * 122 = 30500 pixels. The changed area is measured after growing to
    // whole bands, and it must be more than the share: 125 * 122 = 15250 is exactly 0.5 and stays
    // partial. So 1.0 can't be exceeded, while at 0.0 a single pixel is enough.
    double share;
    Rect change;
    Waveform mode;
  } cases[] = {
      {0.5, {0, 0, 125, 122}, Waveform::partial},  // exactly half
      {0.5, {0, 0, 126, 122}, Waveform::full},
      {0.5, {0, 0, 250, 2}, Waveform::partial},
      {0.5, {0, 0, 10, 10}, Waveform::partial},
      {0.08, {0, 0, 50, 50}, Waveform::full},  // 2500 pixels: 8.2 %
      {0.09, {0, 0, 50, 50}, Waveform::partial},
      {0.09, {0, 0, 50, 40}, Waveform::partial},  // rows 0-39 grow to 0-41: 6.9 %
      {0.06, {0, 0, 50, 40}, Waveform::full},
      {0.5, {0, 0, 250, 58}, Waveform::partial},  // rows 0-57: whole bands, 47.5 %
      {0.5, {0, 0, 250, 59}, Waveform::full},     // rows 0-58 grow to 0-65: 54 %
      {0.5, {0, 0, 250, 64}, Waveform::full},
      {1.0, kWhole, Waveform::partial},
      {0.0, {3, 3, 1, 1}, Waveform::full},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.share << " " << c.change.width << "x" << c.change.height);
    RefreshPolicy policy;
    policy.full_share = c.share;
    open_with(policy);
    // The white picture takes up the first-show refresh, so the second show is judged on its area
    // with no partial refreshes counted yet.
    show_ok(filled(0xFF));
    show_ok(inverted(filled(0xFF), c.change));
    EXPECT_EQ(epdsim::refreshes().back().mode, c.mode);
    EXPECT_EQ(panel_->counts().last_reason,
              c.mode == Waveform::full ? ShowReason::area : ShowReason::changed);
  }
}

// Small changes in the corners: the covering window is the whole glass, yet the changed area is
// small, so this is no clean-up.
TEST_F(Show, ChangesFarApartGoOutAsSeveralWindowsBeforeOneRefresh) {
  // Grown to bands these are 8x10, 8x8 and 4x8 pixels, 176 in all, while one window around them
  // takes in all 30500.
  const Rect corners[] = {{0, 0, 8, 8}, {242, 114, 8, 8}, {120, 60, 4, 4}};
  Frame changed = filled(0xFF);
  for (const Rect &r : corners) changed = inverted(changed, r);
  // SPI bytes for the changed picture: entry 0 with one window allowed, entry 1 with four.
  std::uint64_t bytes[2] = {};
  for (int max_windows : {1, 4}) {
    SCOPED_TRACE(max_windows);
    RefreshPolicy policy;
    policy.max_windows = max_windows;
    open_with(policy);
    show_ok(filled(0xFF));
    // Leaves the first show's whole-glass transfer out of the byte count.
    const std::size_t mark = epdsim::recording().size();
    show_ok(changed);
    for (const epdsim::Call &call : epdsim::recording_since(mark))
      if (call.op == epdsim::Op::spi_write) bytes[max_windows == 1 ? 0 : 1] += call.bytes.size();
    EXPECT_EQ(epdsim::refreshes().size(), 2u) << "one refresh";
    EXPECT_EQ(epdsim::refreshes().back().mode, Waveform::partial);
    // max_windows is an upper limit, not a target: with 4 allowed, three separate changes make
    // three windows.
    EXPECT_EQ(panel_->counts().last_windows, max_windows == 1 ? 1 : 3);
    EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
  }
  EXPECT_LT(bytes[1] * 5, bytes[0]) << "three small windows send far fewer bytes than one "
                                       "covering the glass";
}

TEST_F(Show, NearChangesShareOneWindow) {
  show_ok(filled(0xFF));
  show_ok(inverted(inverted(filled(0xFF), {10, 10, 5, 5}), {40, 30, 5, 5}));
  EXPECT_EQ(panel_->counts().last_windows, 1);
  // The window spans x 10-44 and covers both squares. Rows 10-34 end inside the band 34-41, so the
  // height is 32.
  EXPECT_EQ(panel_->counts().last_area, (Rect{10, 10, 35, 32}));
}

TEST_F(Show, RandomEditsKeepTheGlassEqualToThePicture) {
  std::mt19937 rng(22);
  Frame frame = random_frame(rng);
  show_ok(frame);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    // 0 to 4 edits. With none the picture stays the same, so the run also mixes in calls that have
    // nothing to send.
    const int edits = static_cast<int>(rng() % 5);
    for (int k = 0; k < edits; ++k) {
      // Braces evaluate their values left to right, so the fixed seed gives the same rectangles
      // with every compiler.
      const Rect r = {static_cast<int>(rng() % 250), static_cast<int>(rng() % 122),
                      1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 30)};
      // A rectangle starts on the glass but may run up to 39 columns or 29 rows past its edge, and
      // inverted() does not clip. The intersection keeps at least the starting pixel.
      frame = inverted(frame, epd213::intersect(r, kWhole));
    }
    show_ok(frame);
    EXPECT_LE(panel_->counts().last_windows, 4);
  }
  EXPECT_EQ(epdsim::report_count(ReportKind::driver_error), 0u);
  EXPECT_EQ(epdsim::report_count(ReportKind::advisory), 0u) << "never six partial in a row";
}

TEST_F(Show, RefreshCountsTowardsThePolicyAndIsNeverChanged) {
  Frame frame = filled(0xFF);
  ASSERT_TRUE(panel_->refresh(frame).ok());  // full: a clean-up, and the glass is known
  for (int i = 0; i < 7; ++i) {
    frame = inverted(frame, {10 * i, 10, 5, 5});
    // refresh() takes the area from the caller and does not apply the clean-up rules, so seven
    // partial refreshes in a row go through.
    ASSERT_TRUE(panel_->refresh(frame, {10 * i, 10, 5, 5}).ok());  // always partial as asked
  }
  EXPECT_EQ(panel_->counts().partial_since_cleanup, 7);
  EXPECT_EQ(panel_->counts().partial, 7u);
  frame = inverted(frame, {100, 100, 5, 5});
  show_ok(frame);
  // The seven partial refreshes made by refresh() count, so the first show() after them is already
  // due for a clean-up.
  EXPECT_EQ(panel_->counts().last_reason, ShowReason::count);
  EXPECT_EQ(epdsim::refreshes().back().mode, Waveform::full);
  EXPECT_EQ(panel_->counts().partial_since_cleanup, 0);

  ASSERT_TRUE(panel_->clear().ok());
  show_ok(filled(0xFF));  // the driver knows clear() made the glass white
  EXPECT_EQ(panel_->counts().last_reason, ShowReason::unchanged);
  ASSERT_TRUE(panel_->sleep().ok());
  show_ok(filled(0xFF));  // deep sleep keeps the picture
  EXPECT_EQ(panel_->counts().last_reason, ShowReason::unchanged);
  // With nothing to send, show() leaves the panel asleep.
  EXPECT_TRUE(panel_->asleep());
}

TEST_F(Show, ACanvasIsShownThroughItsFrame) {
  epd213::Canvas canvas(epd213::Rotation::deg90);
  canvas.text(5, 5, "12:00", epd213::font24);
  show_ok(canvas.frame());
  canvas.text(5, 5, "12:01", epd213::font24);
  // Called directly because show_ok() takes a Frame; this covers the overload that takes the
  // canvas itself.
  ASSERT_TRUE(panel_->show(canvas).ok());
  EXPECT_EQ(glass_mismatches(canvas.frame()), 0);
  EXPECT_EQ(epdsim::refreshes().back().mode, Waveform::partial);
}

TEST_F(Show, AfterAnInterruptedRefreshTheWholeGlassIsRedrawn) {
  std::mt19937 rng(5);
  show_ok(random_frame(rng));
  epd213::request_stop();
  EXPECT_EQ(panel_->show(random_frame(rng)).code(), Errc::interrupted);
  epd213::clear_stop();
  const Frame next = random_frame(rng);
  show_ok(next);
  EXPECT_EQ(panel_->counts().last_reason, ShowReason::first);
  EXPECT_EQ(epdsim::refreshes().back().window, (epdsim::Window{0, 0, 250, 122}));
}

// Each limit of the policy on both sides; a refused policy names the field and its value.
TEST(ShowPolicy, ValuesOutOfRangeAreRefusedByOpen) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::function<void(RefreshPolicy &)> set;
    const char *message;  // nullptr: accepted
  } cases[] = {
      {[](RefreshPolicy &p) { p.full_every = -1; }, "RefreshPolicy::full_every -1 is below 0"},
      {[](RefreshPolicy &p) { p.full_every = 0; }, nullptr},
      {[](RefreshPolicy &p) { p.full_after_minutes = -1; },
       "RefreshPolicy::full_after_minutes -1 is below 0"},
      {[](RefreshPolicy &p) { p.full_after_minutes = 0; }, nullptr},
      {[](RefreshPolicy &p) { p.full_share = -0.001; },
       "RefreshPolicy::full_share -0.001 is outside 0 .. 1"},
      {[](RefreshPolicy &p) { p.full_share = 0; }, nullptr},
      {[](RefreshPolicy &p) { p.full_share = 1; }, nullptr},
      {[](RefreshPolicy &p) { p.full_share = 1.5; },
       "RefreshPolicy::full_share 1.5 is outside 0 .. 1"},
      {[](RefreshPolicy &p) { p.full_share = std::nextafter(1.0, 2.0); },
       "RefreshPolicy::full_share 1 is outside 0 .. 1"},
      {[nan](RefreshPolicy &p) { p.full_share = nan; },
       "RefreshPolicy::full_share nan is outside 0 .. 1"},
      {[inf](RefreshPolicy &p) { p.full_share = inf; },
       "RefreshPolicy::full_share inf is outside 0 .. 1"},
      {[](RefreshPolicy &p) { p.cleanup = Refresh::partial; },
       "RefreshPolicy::cleanup must be Refresh::full or fast"},
      {[](RefreshPolicy &p) { p.cleanup = static_cast<Refresh>(7); },
       "RefreshPolicy::cleanup must be Refresh::full or fast"},
      {[](RefreshPolicy &p) { p.cleanup = Refresh::fast; }, nullptr},
      {[](RefreshPolicy &p) { p.max_windows = 0; },
       "RefreshPolicy::max_windows 0 is outside 1 .. 16"},
      {[](RefreshPolicy &p) { p.max_windows = 1; }, nullptr},
      {[](RefreshPolicy &p) { p.max_windows = 16; }, nullptr},
      {[](RefreshPolicy &p) { p.max_windows = 17; },
       "RefreshPolicy::max_windows 17 is outside 1 .. 16"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message ? c.message : "accepted");
    epdsim::reset();
    PanelConfig config;
    c.set(config.policy);
    const epd213::Result<Panel> panel = Panel::open(config);
    ASSERT_EQ(panel.ok(), c.message == nullptr);
    if (c.message == nullptr) continue;
    EXPECT_EQ(panel.error().code(), Errc::invalid_argument);
    EXPECT_STREQ(panel.error().message(), c.message);
  }
}

constexpr std::uint64_t kMinute = 60'000'000'000ULL;

// The time rule at its edge: the clock is the simulator's, so a show() a nanosecond before the
// minutes are up is still a partial refresh, and one at the minute is the clean-up.
TEST_F(Show, CleanUpAtExactlyTheMinutesGiven) {
  const struct {
    int minutes;
    std::uint64_t wait_ns;
    Refresh cleanup;
    ShowReason reason;
    Waveform mode;
  } cases[] = {
      {3, 3 * kMinute - 1, Refresh::full, ShowReason::changed, Waveform::partial},
      {3, 3 * kMinute, Refresh::full, ShowReason::time, Waveform::full},
      {3, 3 * kMinute, Refresh::fast, ShowReason::time, Waveform::fast},
      {1, kMinute - 1, Refresh::full, ShowReason::changed, Waveform::partial},
      {1, kMinute, Refresh::full, ShowReason::time, Waveform::full},
      {0, 600 * kMinute, Refresh::full, ShowReason::changed, Waveform::partial},  // never
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.minutes << " min, waited " << c.wait_ns << " ns");
    RefreshPolicy policy;
    policy.full_every = 0;
    policy.full_after_minutes = c.minutes;
    policy.cleanup = c.cleanup;
    open_with(policy);
    show_ok(filled(0xFF));  // the first show: a clean-up, and the clock starts again
    EXPECT_EQ(panel_->counts().ms_since_cleanup, 0u);
    epdsim::advance_ns(c.wait_ns);
    EXPECT_EQ(panel_->counts().ms_since_cleanup, c.wait_ns / 1'000'000u);
    // An unchanged picture sends nothing, whatever the time.
    show_ok(filled(0xFF));
    EXPECT_EQ(panel_->counts().last_reason, ShowReason::unchanged);
    show_ok(inverted(filled(0xFF), {20, 20, 4, 4}));
    EXPECT_EQ(panel_->counts().last_reason, c.reason);
    EXPECT_EQ(epdsim::refreshes().back().mode, c.mode);
    EXPECT_EQ(epdsim::refreshes().size(), 2u);
    if (c.reason == ShowReason::time) {
      EXPECT_LT(panel_->counts().ms_since_cleanup, 60'000u) << "the clean-up restarts the clock";
    }
  }
  // Without a first clean-up the minutes count from open().
  RefreshPolicy partial_first;
  partial_first.first_full = false;
  partial_first.full_after_minutes = 1;
  panel_.reset();
  epdsim::reset();
  epdsim::advance_ns(10 * kMinute);
  PanelConfig config;
  config.policy = partial_first;
  open(config);
  EXPECT_EQ(panel_->counts().ms_since_cleanup, 0u);
  show_ok(filled(0xFF));
  epdsim::advance_ns(kMinute / 2);
  show_ok(inverted(filled(0xFF), {20, 20, 4, 4}));
  EXPECT_EQ(panel_->counts().last_reason, ShowReason::changed);
  EXPECT_EQ(panel_->counts().partial_since_cleanup, 2);
}

// When several rules ask for a clean-up the first in the documented order names it.
TEST_F(Show, TheFirstRuleThatAppliesIsTheReason) {
  const struct {
    const char *what;
    int full_every;
    int minutes;
    double share;
    ShowReason reason;
  } cases[] = {
      {"count, time and area", 1, 1, 0.01, ShowReason::count},
      {"time and area", 0, 1, 0.01, ShowReason::time},
      {"time and area, count not yet", 2, 1, 0.01, ShowReason::time},
      {"area alone", 2, 2, 0.01, ShowReason::area},
      {"none", 2, 2, 0.9, ShowReason::changed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    RefreshPolicy policy;
    policy.full_every = c.full_every;
    policy.full_after_minutes = c.minutes;
    policy.full_share = c.share;
    open_with(policy);
    Frame frame = filled(0xFF);
    show_ok(frame);
    frame = inverted(frame, {0, 0, 2, 2});
    show_ok(frame);  // one partial refresh
    ASSERT_EQ(panel_->counts().last_reason, ShowReason::changed);
    epdsim::advance_ns(kMinute);
    show_ok(inverted(frame, {0, 0, 125, 122}));  // half the glass
    EXPECT_EQ(panel_->counts().last_reason, c.reason);
  }
}

TEST_F(Show, TheFirstShowIsACleanUpInThePolicysMode) {
  const struct {
    bool first_full;
    Refresh cleanup;
    Waveform mode;
    int partial_since_cleanup;
  } cases[] = {
      {true, Refresh::full, Waveform::full, 0},
      {true, Refresh::fast, Waveform::fast, 0},
      {false, Refresh::fast, Waveform::partial, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    RefreshPolicy policy;
    policy.first_full = c.first_full;
    policy.cleanup = c.cleanup;
    open_with(policy);
    show_ok(filled(0x0F));
    EXPECT_EQ(modes(), std::vector<Waveform>{c.mode});
    EXPECT_EQ(panel_->counts().last_reason, ShowReason::first);
    EXPECT_EQ(panel_->counts().last_area, kWhole);
    EXPECT_EQ(panel_->counts().last_windows, 1);
    EXPECT_EQ(panel_->counts().partial_since_cleanup, c.partial_since_cleanup);
  }
}

// refresh() in the fast mode is a clean-up only for a policy whose clean-up is fast.
TEST_F(Show, AFastRefreshIsACleanUpWhenThePolicySaysSo) {
  for (const Refresh cleanup : {Refresh::full, Refresh::fast}) {
    SCOPED_TRACE(static_cast<int>(cleanup));
    RefreshPolicy policy;
    policy.cleanup = cleanup;
    open_with(policy);
    Frame frame = filled(0xFF);
    ASSERT_TRUE(panel_->refresh(frame).ok());
    for (int i = 0; i < 2; ++i) {
      frame = inverted(frame, {10 * i, 10, 5, 5});
      ASSERT_TRUE(panel_->refresh(frame, {10 * i, 10, 5, 5}).ok());
    }
    epdsim::advance_ns(5'000'000'000ULL);
    ASSERT_TRUE(panel_->refresh(frame, Refresh::fast).ok());
    const bool cleaned = cleanup == Refresh::fast;
    EXPECT_EQ(panel_->counts().partial_since_cleanup, cleaned ? 0 : 2);
    EXPECT_EQ(panel_->counts().ms_since_cleanup >= 5'000u, !cleaned);
    EXPECT_EQ(panel_->counts().fast, 1u);
    EXPECT_EQ(panel_->counts().full, 1u);
  }
}

// One pixel changed at each landscape point: points far enough apart that no two share a
// window for less than a window's cost.
Frame with_pixels(const std::vector<std::pair<int, int>> &points) {
  Frame frame = filled(0xFF);
  for (const auto &[x, y] : points) frame.set(x, y, epd213::Color::black);
  return frame;
}

Rect bounds(const std::vector<std::pair<int, int>> &points) {
  int x0 = 250, y0 = 122, x1 = -1, y1 = -1;
  for (const auto &[x, y] : points) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// One changed pixel in each byte of the blocks {g0, g1, b0, b1}: gate rows g0..g1 (x), bands
// b0..b1 (band b holds y = 121 - 8 b).
std::vector<std::pair<int, int>> in_cells(std::initializer_list<std::array<int, 4>> blocks) {
  std::vector<std::pair<int, int>> points;
  for (const auto &[g0, g1, b0, b1] : blocks)
    for (int g = g0; g <= g1; ++g)
      for (int b = b0; b <= b1; ++b) points.emplace_back(g, 121 - 8 * b);
  return points;
}

TEST_F(Show, ExactlyMaxWindowsWindowsAndNoMore) {
  // Bands 15, 11, 7, 3 and 0 of gates 0, 60, 120, 180 and 249.
  const std::vector<std::pair<int, int>> far = {{0, 0}, {60, 26}, {120, 58}, {180, 90}, {249, 114}};
  for (int max_windows = 1; max_windows <= 4; ++max_windows)
    for (int changes : {max_windows, max_windows + 1}) {
      SCOPED_TRACE(testing::Message() << max_windows << " windows, " << changes << " changes");
      RefreshPolicy policy;
      policy.max_windows = max_windows;
      policy.full_share = 1;
      open_with(policy);
      show_ok(filled(0xFF));
      const std::vector<std::pair<int, int>> points(far.begin(), far.begin() + changes);
      show_ok(with_pixels(points));
      EXPECT_EQ(panel_->counts().last_windows, std::min(changes, max_windows));
      EXPECT_EQ(panel_->counts().last_reason, ShowReason::changed);
      const Rect area = Panel::aligned(bounds(points));
      EXPECT_EQ(panel_->counts().last_area, area) << "covers every window";
      EXPECT_EQ(epdsim::refreshes().back().window,
                (epdsim::Window{area.x, area.y, area.width, area.height}));
      EXPECT_EQ(epdsim::refreshes().size(), 2u);
    }
}

// Two windows go out where they send more than a window's cost (250 bytes) fewer than the one
// covering both; at exactly that cost one window does.
TEST_F(Show, SeparateWindowsOnlyWhereTheySaveMoreThanTheirCost) {
  const struct {
    std::vector<std::pair<int, int>> points;
    int windows;
  } cases[] = {
      {{{0, 2}, {83, 18}}, 1},  // bands 14 and 12 of gates 0 and 83: 84 x 3 = 252 = 2 + 250
      {{{0, 2}, {84, 18}}, 2},  // 85 x 3 = 255
      {{{0, 2}, {62, 26}}, 1},  // bands 14 and 11: 63 x 4 = 252
      {{{0, 2}, {63, 26}}, 2}, {{{0, 50}, {249, 50}}, 1},  // one band: its changes are one run
      {{{5, 0}, {5, 121}}, 1},                             // one gate
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.points[1].first << "," << c.points[1].second);
    open_with({});
    show_ok(filled(0xFF));
    show_ok(with_pixels(c.points));
    EXPECT_EQ(panel_->counts().last_windows, c.windows);
    EXPECT_EQ(panel_->counts().last_area, Panel::aligned(bounds(c.points)));
  }
}

// The share counts 8 pixels a changed byte, 2 for a byte of rows 0-1 (the rest of it is off
// the glass), and is a clean-up only when more than full_share.
TEST_F(Show, TheShareIsExactlyTheChangedBytesPixels) {
  const double rows01 = 250.0 * 2 / (250.0 * 122);
  const double rows29 = 250.0 * 8 / (250.0 * 122);
  const struct {
    Rect change;
    double share;
    ShowReason reason;
  } cases[] = {
      {{0, 0, 250, 2}, rows01, ShowReason::changed},
      {{0, 0, 250, 2}, std::nextafter(rows01, 0.0), ShowReason::area},
      {{0, 1, 250, 1}, rows01, ShowReason::changed},
      {{0, 2, 250, 8}, rows29, ShowReason::changed},
      {{0, 5, 250, 1}, std::nextafter(rows29, 0.0), ShowReason::area},
      {{0, 0, 250, 10}, rows01 + rows29, ShowReason::changed},
      {{0, 0, 250, 10}, rows29, ShowReason::area},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.change.y << "+" << c.change.height << " " << c.share);
    RefreshPolicy policy;
    policy.full_share = c.share;
    open_with(policy);
    show_ok(filled(0xFF));
    show_ok(inverted(filled(0xFF), c.change));
    EXPECT_EQ(panel_->counts().last_reason, c.reason);
  }
}

}  // namespace

// The windows chosen send the fewest bytes for their link time: each window's bytes go to both
// planes with 14 bytes of addressing each, beside 5 bytes of border and update commands.
TEST_F(Show, WindowsSendTheFewestBytes) {
  std::vector<std::pair<int, int>> diagonal, frame_edges;
  for (int x = 0; x < 250; ++x) diagonal.emplace_back(x, x * 121 / 249);
  for (int x = 0; x < 250; x += 3) frame_edges.emplace_back(x, 0), frame_edges.emplace_back(x, 121);
  for (int y = 0; y < 122; y += 3) frame_edges.emplace_back(0, y), frame_edges.emplace_back(249, y);
  const struct {
    const char *what;
    std::vector<std::pair<int, int>> points;
    int max_windows, windows;
    std::uint64_t bytes;
  } cases[] = {
      // Two one-gate windows of 16 bytes, not two strips of 250 (1061 bytes).
      {"four corners", {{0, 0}, {249, 0}, {0, 121}, {249, 121}}, 4, 2, 5 + 2 * (2 * 14 + 32)},
      {"four corners, one window",
       {{0, 0}, {249, 0}, {0, 121}, {249, 121}},
       1,
       1,
       5 + 2 * (14 + 4000)},
      {"two corners", {{0, 0}, {249, 121}}, 4, 2, 5 + 2 * (2 * 14 + 2)},
      {"one band", {{0, 0}, {249, 0}}, 4, 1, 5 + 2 * (14 + 250)},
      // Gates 0 and 249 whole, bands 0 and 15 of gates 3..246 (one window: 8033 bytes).
      {"frame edges", frame_edges, 4, 4, 5 + 2 * (4 * 14 + 16 + 16 + 244 + 244)},
      // Three windows save less than the third costs: one covers the glass.
      {"frame edges, three windows", frame_edges, 3, 1, 5 + 2 * (14 + 4000)},
      // Four steps of four bands, 1000 bytes in all (2207 bytes by merging each band's run).
      {"diagonal", diagonal, 16, 4, 5 + 2 * (4 * 14 + 1000)},
      // The cheapest pair merged: a block and a band through it stay two (25 + 77 bytes, not
      // one window of 385).
      {"block and band", in_cells({{66, 70, 10, 14}, {38, 114, 13, 13}}), 16, 2,
       5 + 2 * (2 * 14 + 25 + 77)},
      // Gates 8-9 and 92-93 cost the same as one window (258 = 6 + 2 + 250): the fewer windows.
      {"a tie, the fewer windows",
       in_cells({{230, 232, 11, 14}, {8, 9, 13, 15}, {64, 65, 5, 9}, {92, 93, 15, 15}}), 16, 3,
       5 + 2 * (3 * 14 + 12 + 258 + 10)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    RefreshPolicy policy;
    policy.max_windows = c.max_windows;
    policy.full_share = 1;
    open_with(policy);
    show_ok(filled(0xFF));
    const std::size_t mark = epdsim::recording().size();
    show_ok(with_pixels(c.points));
    std::uint64_t bytes = 0;
    for (const epdsim::Call &call : epdsim::recording_since(mark))
      if (call.op == epdsim::Op::spi_write) bytes += call.bytes.size();
    EXPECT_EQ(panel_->counts().last_windows, c.windows);
    EXPECT_EQ(bytes, c.bytes);
  }
}
