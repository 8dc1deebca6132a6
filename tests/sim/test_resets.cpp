// Hardware reset, software reset and deep sleep: what the controller keeps and what it drops.
#include "link_fixture.h"

using epdsim::Plane;
using epdsim::Registers;
using epdsim::registers;

namespace {

// The comparison goes field by field, so a register added to Registers takes part in these tests
// once it is listed here. The loaded waveform, the clock and analog state and the sleep flag count
// as registers too.
bool same(const Registers &a, const Registers &b) {
  return a.data_entry == b.data_entry && a.x_start == b.x_start && a.x_end == b.x_end &&
         a.y_start == b.y_start && a.y_end == b.y_end && a.x_counter == b.x_counter &&
         a.y_counter == b.y_counter && a.gates == b.gates && a.scan == b.scan &&
         a.border == b.border && a.update_control1[0] == b.update_control1[0] &&
         a.update_control1[1] == b.update_control1[1] && a.update_option == b.update_option &&
         a.sensor == b.sensor && a.temperature == b.temperature && a.waveform == b.waveform &&
         a.clock_on == b.clock_on && a.analog_on == b.analog_on && a.asleep == b.asleep;
}

class Resets : public simtest::Link {
 protected:
  // Every register away from its power-on value, a full waveform loaded, a mark in each plane.
  void configure() {
    command(0x01, {0xF9, 0x00, 0x00});
    command(0x18, {0x80});
    // 0xB1 with 0x20 loads the full waveform and shows nothing. It includes the temperature step,
    // which reads the sensor, so the 100 degC of 0x1A (0x64) is written afterwards; written
    // before, it would be replaced.
    command(0x22, {0xB1});
    command(0x20);
    ASSERT_TRUE(wait_ready());
    command(0x1A, {0x64, 0x00});
    command(0x3C, {0x05});
    command(0x21, {0x00, 0x80});
    // No 0x20 follows, so the option register changes but no update runs.
    command(0x22, {0xC7});
    address({0x02, 0x0F, 0x00, 0, 249, 0x0F, 0});
    command(0x24, {0x5A});
    // The write to 0x24 moved the X counter on from byte 15 to 14. Setting the address again puts
    // the second mark at the same place in the other plane.
    address({0x02, 0x0F, 0x00, 0, 249, 0x0F, 0});
    command(0x26, {0x3C});
    ASSERT_EQ(epdsim::ram_byte(Plane::black_white, 15, 0), 0x5A);
    ASSERT_EQ(epdsim::ram_byte(Plane::old, 15, 0), 0x3C);
  }
};

TEST_F(Resets, HardwareResetKeepsRegistersWaveformAndRam) {
  configure();
  const Registers before = registers();
  reset_pulse();
  EXPECT_TRUE(same(registers(), before));
  // same() would also hold if no waveform had been loaded before the reset, so the loaded one is
  // checked by name.
  EXPECT_EQ(registers().waveform, epdsim::Waveform::full);
  EXPECT_EQ(epdsim::ram_byte(Plane::black_white, 15, 0), 0x5A);
  EXPECT_EQ(epdsim::ram_byte(Plane::old, 15, 0), 0x3C);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(Resets, SoftwareResetRestoresPowerOnRegistersKeepsRamAndIsBusyTwoMilliseconds) {
  configure();
  command(0x12);
  // A default-constructed Registers holds the power-on values.
  EXPECT_TRUE(same(registers(), Registers{}));
  EXPECT_EQ(epdsim::ram_byte(Plane::black_white, 15, 0), 0x5A);
  EXPECT_EQ(epdsim::ram_byte(Plane::old, 15, 0), 0x3C);
  const auto period = epdsim::busy_periods().back();
  EXPECT_EQ(period.second - period.first, 2'000'000u);
  // Read before wait_ready(), while the 2 ms still run.
  EXPECT_EQ(busy(), 1);
  EXPECT_TRUE(wait_ready());
  EXPECT_EQ(errors(), 0u);
}

TEST_F(Resets, DeepSleepIgnoresAndReportsBytesUntilAHardwareReset) {
  configure();
  // Taken before 0x10, so its asleep flag is false and the comparison after the wake-up covers
  // that flag as well.
  const Registers before = registers();
  command(0x10, {0x01});
  EXPECT_TRUE(registers().asleep);
  EXPECT_EQ(busy(), 1) << "asleep, busy reads high";
  epdsim::advance_ns(10'000'000'000);
  EXPECT_EQ(busy(), 1) << "for as long as it sleeps";

  // configure() left the data entry mode at 0x02, so a 0x03 that got through would show in the
  // comparison below.
  command(0x11, {0x03});
  command(0x24, {0x00, 0x00});
  ASSERT_EQ(epdsim::reports().size(), 2u);
  EXPECT_EQ(epdsim::reports()[0].command, 0x11);
  EXPECT_EQ(epdsim::reports()[0].count, 2u);  // the command and its data byte
  EXPECT_EQ(epdsim::reports()[1].command, 0x24);
  EXPECT_EQ(epdsim::reports()[1].count, 3u);
  // errors() counts bytes where reports() groups them by command: 2 + 3 = 5.
  EXPECT_EQ(errors(), 5u);

  reset_pulse();
  EXPECT_FALSE(registers().asleep);
  EXPECT_EQ(busy(), 0);
  Registers awake = before;
  EXPECT_TRUE(same(registers(), awake)) << "the ignored 0x11 changed nothing";
  EXPECT_EQ(epdsim::ram_byte(Plane::black_white, 15, 0), 0x5A) << "mode 1 keeps RAM";
}

TEST_F(Resets, DeepSleepModeTwoLosesRam) {
  // Read before configure() writes its marks over these bytes.
  const uint8_t noise_bw = epdsim::ram_byte(Plane::black_white, 15, 0);
  const uint8_t noise_old = epdsim::ram_byte(Plane::old, 15, 0);
  configure();
  command(0x10, {0x03});
  reset_pulse();
  EXPECT_EQ(epdsim::ram_byte(Plane::black_white, 15, 0), noise_bw)
      << "back to the power-on pattern";
  EXPECT_EQ(epdsim::ram_byte(Plane::old, 15, 0), noise_old);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(Resets, BytesWhileInResetOrBusyAreIgnoredAndReported) {
  const struct {
    const char *label;
    bool hold_reset;  // else: right after a software reset, while busy
  } cases[] = {{"reset line low", true}, {"busy after 0x12", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh panel for each case, so the error count of 2 below holds no bytes from the case
    // before.
    open();
    if (c.hold_reset)
      lgGpioWrite(chip_, epdsim::kPinRst, 0);
    else
      command(0x12);
    // Sent without wait_ready(), so the second case is still inside its busy time. The power-on
    // mode is 0x03, which 0x01 would change.
    command(0x11, {0x01});
    EXPECT_EQ(registers().data_entry, 0x03) << "not applied";
    EXPECT_EQ(errors(), 2u);
    ASSERT_FALSE(epdsim::reports().empty());
    EXPECT_EQ(epdsim::reports().back().command, 0x11);
  }
}

// The panel's busy line and its RAM when nothing or a broken panel is on the wires.
TEST_F(Resets, FaultyPanelsHaveNoModel) {
  const struct {
    const char *label;
    epdsim::PanelState state;
    int busy_reads;
  } cases[] = {
      {"no panel: busy floats high", epdsim::PanelState::absent, 1},
      {"stuck busy", epdsim::PanelState::stuck_busy, 1},
      {"busy unreadable", epdsim::PanelState::busy_unreadable, epdsim::kBadRead},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    epdsim::Config config;
    config.panel = c.state;
    open(config);
    // With a modelled panel this would start a busy period; here the busy line must read the same
    // whatever is sent.
    command(0x12);
    EXPECT_FALSE(epdsim::panel_attached());
    EXPECT_EQ(busy(), c.busy_reads);
    EXPECT_TRUE(epdsim::refreshes().empty());
    EXPECT_TRUE(epdsim::reports().empty());
  }
}

}  // namespace
