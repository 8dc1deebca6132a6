// The stand-in against what the real lgpio 0.2.2 does: one row per fact, each run on a fresh
// simulated board, its observations written out as text so that a failure shows them all.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "epdsim/board.h"
#include "epdsim/bus.h"
#include "lgpio.h"

namespace {

using epdsim::Config;

// Names only the values the rows expect; another errno appears as its number, so a failed row
// still shows which one it was.
std::string errno_name(int e) {
  switch (e) {
    case ENOENT: return "ENOENT";
    case EACCES: return "EACCES";
    case 0: return "0";
  }
  return std::to_string(e);
}

// The result of an open and errno right after it, e.g. "-78 ENOENT".
template <typename Open>
std::string with_errno(Open open) {
  // A call that succeeds need not touch errno, so an old value is cleared first. It is copied
  // right after the call, before the string building below can change it.
  errno = 0;
  const int result = open();
  const int e = errno;
  return std::to_string(result) + " " + errno_name(e);
}

// Boils lFlags down to two words, such as "used output" or "free input". It only queries the line
// and claims nothing, so a row can call it between steps without changing what it observes.
std::string kernel_flags(int chip, int gpio) {
  lgLineInfo_t info{};
  if (lgGpioGetLineInfo(chip, gpio, &info) != 0) return "info failed";
  std::string out;
  out += (info.lFlags & LG_GPIO_IS_KERNEL) ? "used" : "free";
  out += (info.lFlags & LG_GPIO_IS_OUTPUT) ? " output" : " input";
  return out;
}

// One row of the table. The whole observed text is compared with `expected`, so punctuation and
// spacing count, and a row that gains an observation needs the same words in both places.
struct Fact {
  const char *row;       // the call or case, as the facts list it
  const char *expected;  // what the real library does, in the terms `observe` writes
  // Starts on a freshly reset board. A row that needs another configuration resets again itself
  // and must then open its handles anew.
  std::function<std::string()> observe;
};

// Builds a Config that differs from the defaults only in what `set` changes, so each row names
// just the fault or board it is about.
Config with(const std::function<void(Config &)> &set) {
  Config c;
  set(c);
  return c;
}

const Fact kFacts[] = {
    {"handles: one table, each handle checked for its kind",
     "chip 0, spi 1, spi write on the chip handle -5, line read on the spi handle -5",
     [] {
       // The opens are separate statements because the operands of + have no fixed order of
       // evaluation. On a fresh board this order gives the chip handle 0 and the SPI handle 1, the
       // numbers in the expected text.
       const int chip = lgGpiochipOpen(0);
       const int spi = lgSpiOpen(0, 0, 8'000'000, 0);
       const char byte = 0;
       return "chip " + std::to_string(chip) + ", spi " + std::to_string(spi) +
              ", spi write on the chip handle " + std::to_string(lgSpiWrite(chip, &byte, 1)) +
              ", line read on the spi handle " + std::to_string(lgGpioRead(spi, 24));
     }},
    {"lgGpiochipOpen(n) with no such chip, or no permission", "-78 ENOENT, -78 EACCES",
     [] {
       // This result is taken before the reset, while chip 7 is merely absent. The errno tells the
       // two cases apart, as both opens return -78.
       const std::string missing = with_errno([] { return lgGpiochipOpen(7); });
       epdsim::reset(with([](Config &c) { c.chip_denied = true; }));
       return missing + ", " + with_errno([] { return lgGpiochipOpen(0); });
     }},
    {"lgGpiochipOpen(-1)", "-89 bad gpiochip",
     [] {
       const int r = lgGpiochipOpen(-1);
       return std::to_string(r) + " " + lguErrorText(r);
     }},
    {"lgGpioGetChipInfo(h, &info)", "0: 58 lines, gpiochip0, pinctrl-bcm2711",
     [] {
       lgChipInfo_t info{};
       const int r = lgGpioGetChipInfo(lgGpiochipOpen(0), &info);
       return std::to_string(r) + ": " + std::to_string(info.lines) + " lines, " + info.name +
              ", " + info.label;
     }},
    {"line number beyond the chip's lines",
     "read -73, write -73, claim of the line just past -85, further -7, last line 0",
     [] {
       const int chip = lgGpiochipOpen(0);  // 58 lines on a Pi 4
       return "read " + std::to_string(lgGpioRead(chip, 58)) + ", write " +
              std::to_string(lgGpioWrite(chip, 58, 1)) + ", claim of the line just past " +
              std::to_string(lgGpioClaimInput(chip, 0, 58)) + ", further " +
              std::to_string(lgGpioClaimInput(chip, 0, 59)) + ", last line " +
              std::to_string(lgGpioClaimInput(chip, 0, 57));
     }},
    {"lgGpioGetLineInfo lFlags: the kernel's flags and lgpio's mode << 8",
     "input pull-up 0x10121, output 0x203, elsewhere in this process 0x10021, free 0x10000",
     [] {
       const int chip = lgGpiochipOpen(0);
       // A second handle on the same chip shows that lgpio's part of the flags belongs to the
       // handle: BUSY reads 0x10121 through the handle that claimed it and 0x10021 through this
       // one, a difference of 0x100, which is mode 1 << 8.
       const int other = lgGpiochipOpen(0);
       lgGpioClaimInput(chip, LG_SET_PULL_UP, epdsim::kPinBusy);
       lgGpioClaimOutput(chip, 0, epdsim::kPinRst, 0);
       const auto flags = [](int h, int gpio) {
         lgLineInfo_t info{};
         lgGpioGetLineInfo(h, gpio, &info);
         char text[16];
         std::snprintf(text, sizeof text, "0x%x", info.lFlags);
         return std::string(text);
       };
       return "input pull-up " + flags(chip, epdsim::kPinBusy) + ", output " +
              flags(chip, epdsim::kPinRst) + ", elsewhere in this process " +
              flags(other, epdsim::kPinBusy) + ", free " + flags(chip, epdsim::kPinDc);
     }},
    {"a claim in the other direction frees the line first; a failed claim leaves it free",
     "output 0: used output, input again 0: used input, held elsewhere then -79: free input",
     [] {
       const int chip = lgGpiochipOpen(0);
       lgGpioClaimInput(chip, LG_SET_PULL_UP, epdsim::kPinDc);
       const int out = lgGpioClaimOutput(chip, 0, epdsim::kPinDc, 1);
       // Recorded before the next claim, which turns the same line round again.
       const std::string as_output = kernel_flags(chip, epdsim::kPinDc);
       const int in = lgGpioClaimInput(chip, 0, epdsim::kPinDc);
       const std::string as_input = kernel_flags(chip, epdsim::kPinDc);
       // Another handle takes the line while this one frees it for its output claim.
       lgGpioFree(chip, epdsim::kPinDc);
       const int other = lgGpiochipOpen(0);
       lgGpioClaimInput(other, 0, epdsim::kPinDc);
       const int busy = lgGpioClaimOutput(chip, 0, epdsim::kPinDc, 1);
       // The other handle lets go before the flags are read, so they show what the failed claim
       // left behind: the line is free, no longer the input claimed earlier.
       lgGpiochipClose(other);
       return "output " + std::to_string(out) + ": " + as_output + ", input again " +
              std::to_string(in) + ": " + as_input + ", held elsewhere then " +
              std::to_string(busy) + ": " + kernel_flags(chip, epdsim::kPinDc);
     }},
    {"a line held through another handle of this process",
     "claim -79, write -79, read -80, after the holder's close 0",
     [] {
       const int first = lgGpiochipOpen(0);
       const int second = lgGpiochipOpen(0);
       lgGpioClaimOutput(first, 0, epdsim::kPinRst, 1);
       lgGpioClaimInput(first, LG_SET_PULL_UP, epdsim::kPinBusy);
       // The three refusals are stored before the holder closes, since the close frees its lines
       // and the same claim then returns 0. A write to a held line reports -79 as a claim does, a
       // read reports -80.
       const int claim = lgGpioClaimOutput(second, 0, epdsim::kPinRst, 0);
       const int write = lgGpioWrite(second, epdsim::kPinRst, 0);
       const int read = lgGpioRead(second, epdsim::kPinBusy);
       lgGpiochipClose(first);
       return "claim " + std::to_string(claim) + ", write " + std::to_string(write) + ", read " +
              std::to_string(read) + ", after the holder's close " +
              std::to_string(lgGpioClaimOutput(second, 0, epdsim::kPinRst, 0));
     }},
    {"errno of a refused line request",
     "EBUSY -79; EINVAL -85: two pulls, open drain on an input, a pull on an old kernel",
     [] {
       epdsim::reset(with([](Config &c) { c.line_held_elsewhere = epdsim::kPinDc; }));
       const int chip = lgGpiochipOpen(0);
       std::string out = "EBUSY " + std::to_string(lgGpioClaimOutput(chip, 0, epdsim::kPinDc, 0));
       const int pulls = lgGpioClaimInput(chip, LG_SET_PULL_UP | LG_SET_PULL_DOWN, 4);
       const int drain = lgGpioClaimInput(chip, LG_SET_OPEN_DRAIN, 5);
       epdsim::reset(with([](Config &c) { c.pull_up_refused = true; }));
       const int old = lgGpioClaimInput(lgGpiochipOpen(0), LG_SET_PULL_UP, 6);
       // The code is written once for all three cases, and only if they agree. If one differs, the
       // EINVAL part is missing from the text and the row fails.
       if (pulls == drain && drain == old) out += "; EINVAL " + std::to_string(old);
       return out + ": two pulls, open drain on an input, a pull on an old kernel";
     }},
    {"lgGpioWrite on a line never claimed", "0, used output, drives 1; BUSY written: used output",
     [] {
       const int chip = lgGpiochipOpen(0);
       const int r = lgGpioWrite(chip, epdsim::kPinRst, 1);
       const std::string rst = kernel_flags(chip, epdsim::kPinRst);
       // The level is asked of the simulated board, not of lgGpioRead, which can itself claim a
       // line, as the next row shows.
       const int level = epdsim::line_level(epdsim::kPinRst);
       // BUSY starts as an input with a pull-up, and the write below turns it into a used output.
       // A stray write to an input therefore changes its direction instead of failing.
       lgGpioClaimInput(chip, LG_SET_PULL_UP, epdsim::kPinBusy);
       lgGpioWrite(chip, epdsim::kPinBusy, 0);
       return std::to_string(r) + ", " + rst + ", drives " + std::to_string(level) +
              "; BUSY written: " + kernel_flags(chip, epdsim::kPinBusy);
     }},
    {"lgGpioRead on a line never claimed", "level 1, used input; held elsewhere -80",
     [] {
       // The stuck panel holds BUSY at 1. With a ready panel the level would be 0, which could not
       // be told from a bare success code.
       epdsim::reset(with([](Config &c) {
         c.panel = epdsim::PanelState::stuck_busy;
         c.line_held_elsewhere = epdsim::kPinDc;
       }));
       const int chip = lgGpiochipOpen(0);
       const int level = lgGpioRead(chip, epdsim::kPinBusy);
       // The flags are read after lgGpioRead and show that the read alone made the line a used
       // input.
       return "level " + std::to_string(level) + ", " + kernel_flags(chip, epdsim::kPinBusy) +
              "; held elsewhere " + std::to_string(lgGpioRead(chip, epdsim::kPinDc));
     }},
    {"claiming an output line a second time in the same process", "0, level stays 1",
     [] {
       const int chip = lgGpiochipOpen(0);
       lgGpioClaimOutput(chip, 0, epdsim::kPinDc, 1);
       // The second claim asks for level 0 and returns 0, yet the line stays at 1: the initial
       // level is not applied to a line that is already an output. Changing it takes a write.
       const int r = lgGpioClaimOutput(chip, 0, epdsim::kPinDc, 0);
       return std::to_string(r) + ", level stays " +
              std::to_string(epdsim::line_level(epdsim::kPinDc));
     }},
    {"a line held by another process", "claim -79 GPIO busy",
     [] {
       epdsim::reset(with([](Config &c) { c.line_held_elsewhere = epdsim::kPinDc; }));
       const int r = lgGpioClaimOutput(lgGpiochipOpen(0), 0, epdsim::kPinDc, 0);
       return "claim " + std::to_string(r) + " " + lguErrorText(r);
     }},
    {"pull-up flag LG_SET_PULL_UP (32)", "32: accepted 0; an old kernel -85",
     [] {
       const int ok = lgGpioClaimInput(lgGpiochipOpen(0), LG_SET_PULL_UP, epdsim::kPinBusy);
       epdsim::reset(with([](Config &c) { c.pull_up_refused = true; }));
       // The same claim as above, on a board that refuses pull-ups; only the configuration
       // differs, so -85 is due to that setting.
       const int old = lgGpioClaimInput(lgGpiochipOpen(0), LG_SET_PULL_UP, epdsim::kPinBusy);
       return std::to_string(LG_SET_PULL_UP) + ": accepted " + std::to_string(ok) +
              "; an old kernel " + std::to_string(old);
     }},
    {"lgSpiOpen failures: only -28 (node missing or refused) or -88 (configuring fails)",
     "no node -28 ENOENT, refused -28 EACCES, ioctl -88, SPI1 -28 ENOENT, spidev0.1 opens",
     [] {
       epdsim::reset(with([](Config &c) { c.spi_fails = true; }));
       // A missing node and a refused one both give -28, so only errno separates them: ENOENT
       // here, EACCES below. The later configuring failure has its own code, -88, and is recorded
       // without errno.
       const std::string none = with_errno([] { return lgSpiOpen(0, 0, 8'000'000, 0); });
       epdsim::reset(with([](Config &c) { c.spi_denied = true; }));
       const std::string denied = with_errno([] { return lgSpiOpen(0, 0, 8'000'000, 0); });
       epdsim::reset(with([](Config &c) { c.spi_ioctl_fails = true; }));
       const int ioctl = lgSpiOpen(0, 0, 8'000'000, 0);
       epdsim::reset();
       const std::string spi1 = with_errno([] { return lgSpiOpen(1, 0, 8'000'000, 0); });
       const int ce1 = lgSpiOpen(0, 1, 8'000'000, 0);
       // For an open that succeeds the handle number is not the fact, so any value from 0 up is
       // written as "opens"; a failure would show its code.
       return "no node " + none + ", refused " + denied + ", ioctl " + std::to_string(ioctl) +
              ", SPI1 " + spi1 + ", spidev0.1 " + (ce1 >= 0 ? "opens" : std::to_string(ce1));
     }},
    {"lgSpiWrite(h, buf, n)", "1 -> 1, 4096 -> 4096, 0 -> -43, 65537 -> -43, 4097 -> -48",
     [] {
       const int spi = lgSpiOpen(0, 0, 8'000'000, 0);
       // As large as the largest count below, so that no call could read past its end; static
       // keeps the 64 KiB off the stack.
       static char buf[65537];
       std::string out;
       // The counts sit at the limits. 0 and 65537 are refused as counts with -43, while 4097
       // passes that check and fails in the transfer with -48, one byte beyond the 4096 that still
       // goes through.
       for (int n : {1, 4096, 0, 65537, 4097}) {
         if (!out.empty()) out += ", ";
         out += std::to_string(n) + " -> " + std::to_string(lgSpiWrite(spi, buf, n));
       }
       return out;
     }},
    {"lgSerialOpen(path, baud, 0)",
     "pi5 /dev/ttyAMA10 opens, /dev/ttyUSB0 plugged in opens, /dev/ttyUSB0 not there -27, "
     "ttyS0 -27",
     [] {
       epdsim::reset(with([](Config &c) {
         c.board = epdsim::Board::pi5;
         c.usb_serial = true;
       }));
       const int ama10 = lgSerialOpen("/dev/ttyAMA10", 115200, 0);
       const int usb = lgSerialOpen("/dev/ttyUSB0", 115200, 0);
       // Back to the default board, which has no USB adapter, so the same /dev/ttyUSB0 that opened
       // above now gives -27. The last case has no /dev/ in front and fails with the same code.
       epdsim::reset();
       return std::string("pi5 /dev/ttyAMA10 ") + (ama10 >= 0 ? "opens" : std::to_string(ama10)) +
              ", /dev/ttyUSB0 plugged in " + (usb >= 0 ? "opens" : std::to_string(usb)) +
              ", /dev/ttyUSB0 not there " +
              std::to_string(lgSerialOpen("/dev/ttyUSB0", 115200, 0)) + ", ttyS0 " +
              std::to_string(lgSerialOpen("ttyS0", 115200, 0));
     }},
    {"lgSerialRead with nothing waiting", "read 0, read byte -46",
     [] {
       const int h = lgSerialOpen("/dev/serial0", 9600, 0);
       char buf[4];
       // With nothing waiting, the block read returns 0, which is no error, but the byte read
       // returns the negative code -46; a caller has to treat the two differently.
       return "read " + std::to_string(lgSerialRead(h, buf, 4)) + ", read byte " +
              std::to_string(lgSerialReadByte(h));
     }},
    {"lgTxPwm(h, gpio, freq, duty, 0, 0) success", "9",
     [] { return std::to_string(lgTxPwm(lgGpiochipOpen(0), 18, 1000, 50, 0, 0)); }},
    {"lgTxPwm bad frequency / duty, NaN, stop on an idle line, line held elsewhere",
     "freq -102, duty -103, NaN 9, stop idle -86 (used output), held -104",
     [] {
       const int chip = lgGpiochipOpen(0);
       const int freq = lgTxPwm(chip, 18, 20000, 50, 0, 0);
       const int duty = lgTxPwm(chip, 18, 1000, 101, 0, 0);
       // NaN is accepted with 9, which fits range checks made with < and >, as both are false for
       // NaN. A caller that may compute NaN has to test for it before the call.
       const int nan = lgTxPwm(chip, 18, std::nanf(""), std::nanf(""), 0, 0);
       const int stop = lgTxPwm(chip, 19, 0, 0, 0, 0);
       // Built before the reset, because kernel_flags has to ask the board on which the calls
       // above were made.
       const std::string out = "freq " + std::to_string(freq) + ", duty " + std::to_string(duty) +
                               ", NaN " + std::to_string(nan) + ", stop idle " +
                               std::to_string(stop) + " (" + kernel_flags(chip, 19) + ")";
       epdsim::reset(with([](Config &c) { c.line_held_elsewhere = 18; }));
       return out + ", held " + std::to_string(lgTxPwm(lgGpiochipOpen(0), 18, 1000, 50, 0, 0));
     }},
    {"lguErrorText",
     "-7 GPIO operation not permitted | -48 spi xfer/read/write failed | -85 unexpected error | "
     "-88 SPI iOCTL failed | -89 bad gpiochip | -104 GPIO not set as an output | "
     "codes 0 to -105 without a text: none",
     [] {
       std::string out;
       for (int code : {-7, -48, -85, -88, -89, -104})
         out += std::to_string(code) + " " + lguErrorText(code) + " | ";
       std::string missing;
       // Goes through all 106 codes from 0 to -105. A code that has only the fallback text
       // "unknown error" is added to the list by number, so a failure names the codes; an empty
       // list is written as "none".
       for (int code = 0; code >= -105; --code)
         if (std::strcmp(lguErrorText(code), "unknown error") == 0)
           missing += std::to_string(code) + " ";
       return out + "codes 0 to -105 without a text: " + (missing.empty() ? "none" : missing);
     }},
    {"lguTimestamp()", "ns since the Epoch: from 2026-01-01, +1000000000 after lguSleep(1)",
     [] {
       const uint64_t t0 = lguTimestamp();
       lguSleep(1.0);
       const uint64_t t1 = lguTimestamp();
       // 1,767,225,600 s after the Epoch is 2026-01-01 00:00 UTC. The start has to fall within the
       // second that follows, while the difference across the sleep must be exactly 1,000,000,000
       // ns, which works because the sleep moves a virtual clock.
       return std::string("ns since the Epoch: from ") +
              (t0 >= 1'767'225'600'000'000'000ULL && t0 < 1'767'225'601'000'000'000ULL
                   ? "2026-01-01"
                   : "elsewhere") +
              ", +" + std::to_string(t1 - t0) + " after lguSleep(1)";
     }},
    {"lguSleep(s)", "0.01 s advances the virtual clock by 10000000 ns",
     [] {
       const uint64_t t0 = epdsim::now_ns();
       lguSleep(0.01);
       return "0.01 s advances the virtual clock by " + std::to_string(epdsim::now_ns() - t0) +
              " ns";
     }},
    {"SPI0's chip selects while SPI is on (the kernel's SPI driver holds them)",
     "6: 0 GPIO6; 7: -79 SPI_CE1_N spi0 CS1 used output active-low; 8: -79 SPI_CE0_N spi0 CS0 "
     "used output active-low; 9: 0 SPI_MISO; SPI off: 7 0, 8 0",
     [] {
       const int chip = lgGpiochipOpen(0);
       std::string out;
       for (int gpio : {6, 7, 8, 9}) {
         lgLineInfo_t info{};
         // Queried before the claim, so that name and user describe the line as the kernel had it
         // and not as this row's own claim leaves it.
         lgGpioGetLineInfo(chip, gpio, &info);
         out += std::to_string(gpio) + ": " + std::to_string(lgGpioClaimOutput(chip, 0, gpio, 0)) +
                " " + info.name;
         // An empty user means that nobody held the line, so 6 and 9 show just the claim's result
         // and the name. The chip selects 7 and 8 add their holder and flags, after a claim
         // refused with -79.
         if (info.user[0])
           out += std::string(" ") + info.user + " " + kernel_flags(chip, gpio) +
                  ((info.lFlags & LG_GPIO_IS_ACTIVE_LOW) ? " active-low" : "");
         out += "; ";
       }
       // Without SPI no driver holds the chip selects, and the claims of 7 and 8 that failed above
       // return 0.
       epdsim::reset(with([](Config &c) { c.spi_fails = true; }));
       const int off = lgGpiochipOpen(0);
       return out + "SPI off: 7 " + std::to_string(lgGpioClaimOutput(off, 0, 7, 0)) + ", 8 " +
              std::to_string(lgGpioClaimOutput(off, 0, 8, 0));
     }},
    {"line names of the header chip (the device tree's gpio-line-names), lines 0 8 17 28 last",
     "pi3: ID_SDA SPI_CE0_N GPIO17 NC SD_DATA3_R; zero: ID_SDA SPI_CE0_N GPIO17 NC SD_DATA3_R; "
     "pi4: ID_SDA SPI_CE0_N GPIO17 RGMII_MDIO RGMII_TXD3; pi5: ID_SD GPIO8 GPIO17 PCIE_RP1_WAKE "
     "''; pi5-2023: ID_SD GPIO8 GPIO17 PCIE_RP1_WAKE ''; other: GPIO0 GPIO8 GPIO17 GPIO28 "
     "GPIO31; pi4's gpiochip1: GPIO0",
     [] {
       std::string out;
       for (const char *name : {"pi3", "zero", "pi4", "pi5", "pi5-2023", "other"}) {
         epdsim::reset(with([&](Config &c) { epdsim::board_from_name(name, c.board); }));
         // header_chip is negative for a board without a header chip, as for "other"; chip 0 is
         // opened there so that its line names can still be listed.
         const int chip = lgGpiochipOpen(epdsim::header_chip(epdsim::config().board) < 0
                                             ? 0
                                             : epdsim::header_chip(epdsim::config().board));
         lgChipInfo_t chip_info{};
         lgGpioGetChipInfo(chip, &chip_info);
         out += std::string(name) + ":";
         // The last line depends on the chip: with the Pi 4's 58 lines it is 57. The cast gives
         // all entries of the list one type, which the loop needs.
         for (int gpio : {0, 8, 17, 28, static_cast<int>(chip_info.lines) - 1}) {
           lgLineInfo_t info{};
           lgGpioGetLineInfo(chip, gpio, &info);
           // A line without a name is written as '', so that it keeps its place in the text; the
           // last line on a Pi 5 is one.
           out += std::string(" ") + (info.name[0] ? info.name : "''");
         }
         out += "; ";
       }
       epdsim::reset();
       lgLineInfo_t info{};
       lgGpioGetLineInfo(lgGpiochipOpen(1), 0, &info);
       return out + "pi4's gpiochip1: " + info.name;
     }},
};

TEST(LgpioFacts, TheStandInDoesWhatLgpioDoes) {
  for (const Fact &fact : kFacts) {
    SCOPED_TRACE(fact.row);
    // Each row starts from the default board, so handles, claims and faults of one row cannot
    // reach the next, and rows can be added or moved freely. EXPECT_EQ lets the remaining rows run
    // after a failure.
    epdsim::reset();
    EXPECT_EQ(fact.observe(), fact.expected);
  }
}

}  // namespace
