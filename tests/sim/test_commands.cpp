// Command parsing: parameter counts, stray data, commands the model does not know.
#include <functional>
#include <string>

#include "link_fixture.h"
#include "protocol.h"

using epdsim::registers;

namespace {

// These tests send raw commands and data bytes over the simulated link, then compare the model's
// error counts, reports and registers with tables of expected results. Two tests take a new link
// for each row through open(), and the last one opens SPI itself because its rows vary the clock
// and mode. A command with too few bytes is only found short when something ends it, so many rows
// send a second command or a reset before checking.
class Commands : public simtest::Link {};

TEST_F(Commands, ParameterCountsAreEnforced) {
  const struct {
    const char *label;
    // Must return void, because an ASSERT inside a sender leaves that lambda alone with a plain
    // return; the row's checks below still run.
    std::function<void(Commands &)> send;
    size_t driver_errors;
    size_t not_modelled;
    // Called only after the bytes are sent, so it reads the registers as the row left them.
    std::function<bool()> state_ok;
  } cases[] = {
      {"0x11 without its byte: not applied",
       [](Commands &t) {
         t.command(0x11);
         // Ends 0x11 with no byte received. That gives the one error, while this complete command
         // still applies: border becomes 0x05 and data entry keeps 0x03.
         t.command(0x3C, {0x05});
       },
       1, 0, [] { return registers().data_entry == 0x03 && registers().border == 0x05; }},
      {"0x44 with one of two bytes: not applied",
       [](Commands &t) {
         t.command(0x44, {0x07});
         t.command(0x4E, {0x02});
       },
       1, 0, [] { return registers().x_start == 0x00 && registers().x_counter == 0x02; }},
      {"0x3C with two bytes: the first applies",
       [](Commands &t) {
         // The surplus 0x80 is an error by itself, so no closing command is needed here.
         t.command(0x3C, {0x05, 0x80});
       },
       1, 0, [] { return registers().border == 0x05; }},
      {"0x12 with a data byte",
       [](Commands &t) {
         t.command(0x12);
         // The stray byte goes out after the busy period, yet it still counts against 0x12, which
         // takes no data.
         ASSERT_TRUE(t.wait_ready());
         t.send_data({0x00});
       },
       1, 0, [] { return true; }},
      {"0x4F cut short by a hardware reset",
       [](Commands &t) {
         t.command(0x4F, {0x10});
         // A reset closes a pending command as a new command would: one of two bytes arrived, so
         // one error is counted and the counter reads 0.
         t.reset_pulse();
       },
       1, 0, [] { return registers().y_counter == 0; }},
      {"data before any command",
       [](Commands &t) {
         // With no command to belong to, each of the two bytes counts as an error.
         t.send_data({0x01, 0x02});
       },
       2, 0, [] { return true; }},
      {"0x32 with 152 of its 153 waveform bytes: not applied",
       [](Commands &t) {
         t.command(0x32, std::vector<uint8_t>(152, 0x00));
         t.command(0x11, {0x01});
       },
       1, 0, [] { return registers().waveform == epdsim::Waveform::none; }},
      {"0x32 with its 153 waveform bytes: loaded",
       [](Commands &t) {
         t.command(0x32, std::vector<uint8_t>(153, 0x00));
         t.command(0x11, {0x01});
       },
       0, 0, [] { return registers().waveform == epdsim::Waveform::host; }},
      {"0x24 and 0x26 take any number, none included",
       [](Commands &t) {
         t.command(0x24);
         t.command(0x26, std::vector<uint8_t>(5000, 0xFF));
       },
       0, 0, [] { return true; }},
      {"0x01 with a non-default gate scan",
       [](Commands &t) {
         // The first two bytes are the last gate number, low byte first: 0x0127 is 295, so 296
         // gates. The scan byte 0x04 is stored but counted as not modelled, not as a driver error.
         t.command(0x01, {0x27, 0x01, 0x04});
       },
       0, 1, [] { return registers().gates == 296 && registers().scan == 0x04; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The expected counts and untouched register values hold for one row alone, so this has to
    // come before the send.
    open();
    c.send(*this);
    EXPECT_EQ(errors(), c.driver_errors);
    EXPECT_EQ(not_modelled(), c.not_modelled);
    EXPECT_TRUE(c.state_ok());
  }
}

// Every command the driver can name is one the model takes, and a cut-short one is reported
// under its opcode with the name it has always had.
TEST_F(Commands, EveryNamedCommandIsModelledUnderItsName) {
  using epd213::detail::Command;
  // Rows must stand in the order of kAllCommands, since the loop compares the two index by index.
  const struct {
    Command command;
    const char *cut_short;  // the report of the command without its data, or nullptr
  } cases[] = {
      {Command::driver_output_control, "driver output control: 0 of 3 data bytes; not applied"},
      {Command::deep_sleep, "deep sleep mode: 0 of 1 data bytes; not applied"},
      {Command::data_entry_mode, "data entry mode: 0 of 1 data bytes; not applied"},
      {Command::software_reset, nullptr},
      {Command::temperature_sensor, "temperature sensor selection: 0 of 1 data bytes; not applied"},
      {Command::temperature_write, "temperature register write: 0 of 2 data bytes; not applied"},
      {Command::master_activation, nullptr},
      {Command::update_control_1, "display update control 1: 0 of 2 data bytes; not applied"},
      {Command::update_control_2, "display update control 2: 0 of 1 data bytes; not applied"},
      {Command::write_bw_ram, nullptr},
      {Command::write_old_ram, nullptr},
      {Command::border_waveform, "border waveform control: 0 of 1 data bytes; not applied"},
      {Command::ram_x_range, "RAM X address range: 0 of 2 data bytes; not applied"},
      {Command::ram_y_range, "RAM Y address range: 0 of 4 data bytes; not applied"},
      {Command::ram_x_counter, "RAM X address counter: 0 of 1 data bytes; not applied"},
      {Command::ram_y_counter, "RAM Y address counter: 0 of 2 data bytes; not applied"},
  };
  // Stops the test on a length mismatch, which keeps the index into kAllCommands in range and
  // makes a newly added command fail here until it has a row.
  ASSERT_EQ(std::size(cases), std::size(epd213::detail::kAllCommands));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto &c = cases[i];
    const int op = epd213::detail::opcode(c.command);
    SCOPED_TRACE(epd213::detail::command_name(c.command));
    EXPECT_EQ(c.command, epd213::detail::kAllCommands[i]);
    open();
    fill_ram(0xFF);         // what master activation's refresh shows
    command(0x18, {0x80});  // the internal sensor, which master activation's option reads
    command(static_cast<uint8_t>(op));
    // Master activation needs this wait before the next command. The deep sleep row gets through
    // it too, because without its data byte the sleep is not applied.
    ASSERT_TRUE(wait_ready());
    command(0x4E, {0x00});  // closes the command
    EXPECT_EQ(not_modelled(), 0u);
    if (c.cut_short) {
      // Exactly one report of any kind may exist; stopping here otherwise keeps the reads of
      // element 0 valid.
      ASSERT_EQ(epdsim::reports().size(), 1u);
      EXPECT_EQ(epdsim::reports()[0].command, op);
      EXPECT_EQ(epdsim::reports()[0].text, c.cut_short);
      // Searching backwards from position 0 can only match at the start, so this checks that the
      // report begins with the command's name.
      EXPECT_EQ(std::string(c.cut_short).rfind(epd213::detail::command_name(c.command), 0), 0u);
    } else {
      EXPECT_EQ(errors(), 0u);
    }
  }
}

TEST_F(Commands, SpiLinkOutsideTheControllersLimitsIsReported) {
  const struct {
    const char *label;
    int baud, flags;
    bool applied;
  } cases[] = {
      {"mode 3: bytes ignored", 8'000'000, 3, false},
      {"40 MHz: reported, bytes still taken (assumed)", 40'000'000, 0, true},
      {"20 MHz: within the limit", 20'000'000, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the previous row's reports and registers before the pins and SPI are set up by hand,
    // as the counts below are per row.
    epdsim::reset();
    chip_ = lgGpiochipOpen(0);
    lgGpioClaimOutput(chip_, 0, epdsim::kPinRst, 1);
    lgGpioClaimOutput(chip_, 0, epdsim::kPinDc, 0);
    spi_ = lgSpiOpen(0, 0, c.baud, c.flags);
    ASSERT_GE(spi_, 0);
    const bool within = c.baud <= 20'000'000 && c.flags == 0;
    // Checked before any byte is sent, so the report has to come from opening the link. 20 MHz
    // itself is allowed; 40 MHz in mode 0 and 8 MHz in mode 3 give one error each.
    EXPECT_EQ(errors(), within ? 0u : 1u);
    command(0x3C, {0x05});
    // An error does not by itself mean the bytes are lost: at 40 MHz the border still becomes
    // 0x05, in mode 3 it does not.
    EXPECT_EQ(registers().border == 0x05, c.applied);
  }
}

}  // namespace
