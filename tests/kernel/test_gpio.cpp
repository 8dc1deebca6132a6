// The GPIO character device's rules as the kernel applies them, through the ioctls: what a
// line request may ask for (uAPI v2 and v1), the values of held lines, line info, and the
// refusals on chip and line fds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "door.h"

namespace {

using door::Door;
using door::error_of;
using door::Fd;
using door::line_request;
using door::open_chip;
using door::open_chip0;
using door::request;
using door::values_of;

constexpr uint64_t kIn = GPIO_V2_LINE_FLAG_INPUT;
constexpr uint64_t kOut = GPIO_V2_LINE_FLAG_OUTPUT;
constexpr uint64_t kLow = GPIO_V2_LINE_FLAG_ACTIVE_LOW;
constexpr uint64_t kUp = GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
constexpr uint64_t kDown = GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN;
constexpr uint64_t kNoBias = GPIO_V2_LINE_FLAG_BIAS_DISABLED;
constexpr uint64_t kDrain = GPIO_V2_LINE_FLAG_OPEN_DRAIN;
constexpr uint64_t kSource = GPIO_V2_LINE_FLAG_OPEN_SOURCE;
constexpr uint64_t kRising = GPIO_V2_LINE_FLAG_EDGE_RISING;
constexpr uint64_t kFalling = GPIO_V2_LINE_FLAG_EDGE_FALLING;

struct FlagCase {
  uint64_t flags;
  int error;  // 0: granted
};

// Each rule of the kernel's flag check, with a request just inside it and one just outside.
TEST_F(Door, LineFlagsTheKernelGrantsAndRefuses) {
  const FlagCase cases[] = {
      {0, 0},  // "as is"
      {kLow, 0},
      {kIn, 0},
      {kOut, 0},
      {kIn | kOut, EINVAL},
      {kIn | GPIO_V2_LINE_FLAG_EVENT_CLOCK_REALTIME, 0},
      {kIn | (uint64_t{1} << 20), EINVAL},  // a flag the kernel does not know
      {kIn | kRising, 0},
      {kIn | kFalling, 0},
      {kRising, EINVAL},
      {kOut | kFalling, EINVAL},
      {kOut | kDrain, 0},
      {kOut | kSource, 0},
      {kIn | kDrain, EINVAL},
      {kSource, EINVAL},
      {kOut | kDrain | kSource, EINVAL},
      {kIn | kUp, 0},
      {kOut | kDown, 0},
      {kIn | kNoBias, 0},
      {kUp, EINVAL},
      {kLow | kNoBias, EINVAL},
      {kIn | kUp | kDown, EINVAL},
      {kIn | kUp | kNoBias, EINVAL},
      {kOut | kDown | kNoBias, EINVAL},
  };
  Fd chip(open_chip0());
  for (const FlagCase &c : cases) {
    gpio_v2_line_request req = line_request(5, c.flags);
    EXPECT_EQ(request(chip.get(), req), c.error) << "flags 0x" << std::hex << c.flags;
  }
}

TEST_F(Door, V1FlagsTheKernelGrantsAndRefuses) {
  const FlagCase cases[] = {
      {0, 0},
      {GPIOHANDLE_REQUEST_ACTIVE_LOW, 0},
      {GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_OUTPUT, EINVAL},
      {GPIOHANDLE_REQUEST_INPUT | (1u << 8), EINVAL},  // past BIAS_DISABLE
      {GPIOHANDLE_REQUEST_OUTPUT | GPIOHANDLE_REQUEST_OPEN_SOURCE, 0},
      {GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_OPEN_DRAIN, EINVAL},
      {GPIOHANDLE_REQUEST_OUTPUT | GPIOHANDLE_REQUEST_OPEN_DRAIN | GPIOHANDLE_REQUEST_OPEN_SOURCE,
       EINVAL},
      {GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_BIAS_PULL_DOWN, 0},
      {GPIOHANDLE_REQUEST_BIAS_PULL_DOWN, EINVAL},
      {GPIOHANDLE_REQUEST_OUTPUT | GPIOHANDLE_REQUEST_BIAS_DISABLE, 0},
      {GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_BIAS_PULL_UP | GPIOHANDLE_REQUEST_BIAS_DISABLE,
       EINVAL},
  };
  Fd chip(open_chip0());
  for (const FlagCase &c : cases) {
    gpiohandle_request req{};
    req.lines = 1;
    req.lineoffsets[0] = 5;
    req.flags = static_cast<uint32_t>(c.flags);
    const int e = error_of([&] { return ioctl(chip.get(), GPIO_GET_LINEHANDLE_IOCTL, &req); });
    EXPECT_EQ(e, c.error) << "flags 0x" << std::hex << c.flags;
    if (e == 0) close(req.fd);
  }
}

// Which lines a request names, on which chip, with which uAPI.
struct LinesCase {
  const char *name;
  int chip;
  std::vector<uint32_t> offsets;
  int error;
};

// `n` offsets of gpiochip0 from 0 up, round again after its last line; `skip_chip_selects`
// leaves out SPI's GPIO 7 and 8, which the SPI driver holds.
std::vector<uint32_t> count_up(uint32_t n, bool skip_chip_selects = true) {
  std::vector<uint32_t> out;
  for (uint32_t line = 0; out.size() < n; line = (line + 1) % 58)
    if (!skip_chip_selects || (line != 7 && line != 8)) out.push_back(line);
  return out;
}

int request_lines(int chip, const std::vector<uint32_t> &offsets, bool v1) {
  if (v1) {
    gpiohandle_request req{};
    req.lines = static_cast<uint32_t>(offsets.size());
    for (size_t i = 0; i < offsets.size() && i < GPIOHANDLES_MAX; ++i)
      req.lineoffsets[i] = offsets[i];
    req.flags = GPIOHANDLE_REQUEST_INPUT;
    const int e = error_of([&] { return ioctl(chip, GPIO_GET_LINEHANDLE_IOCTL, &req); });
    if (e == 0) close(req.fd);
    return e;
  }
  gpio_v2_line_request req = line_request(0, kIn);
  req.num_lines = static_cast<uint32_t>(offsets.size());
  for (size_t i = 0; i < offsets.size() && i < GPIO_V2_LINES_MAX; ++i) req.offsets[i] = offsets[i];
  return request(chip, req);
}

// The number of lines and their offsets, at each limit; a line named twice, or held, is busy;
// the kernel takes the lines in order, so the first bad one decides.
TEST_F(Door, LinesARequestMayName) {
  const LinesCase cases[] = {
      {"no line", 0, {}, EINVAL},
      {"the last line", 0, {57}, 0},
      {"past the last line", 0, {58}, EINVAL},
      {"every free line", 0, count_up(56), 0},
      {"every line, SPI's chip selects too", 0, count_up(58, false), EBUSY},
      {"64 lines", 0, count_up(64), EBUSY},  // within the limit: the 57th names line 0 again
      {"65 lines", 0, count_up(65), EINVAL},
      {"a line twice", 0, {5, 6, 5}, EBUSY},
      {"a line twice, then past the end", 0, {5, 5, 58}, EBUSY},
      {"past the end, then a line twice", 0, {58, 5, 5}, EINVAL},
      {"the last line of chip 1", 1, {7}, 0},
      {"past the last line of chip 1", 1, {8}, EINVAL},
      {"a held line, then past the end", 1, {6, 8}, EBUSY},
      {"past the end, then a held line", 1, {8, 6}, EINVAL},
  };
  Fd chips[2] = {Fd(open_chip(0)), Fd(open_chip(1))};
  Fd held;
  gpio_v2_line_request hold = line_request(6, kOut);
  ASSERT_EQ(request(chips[1].get(), hold, &held), 0);
  for (bool v1 : {false, true})
    for (const LinesCase &c : cases)
      EXPECT_EQ(request_lines(chips[c.chip].get(), c.offsets, v1), c.error)
          << c.name << (v1 ? " (v1)" : " (v2)");
}

// Reserved fields must be zero: each one set alone is refused.
TEST_F(Door, PaddingMustBeZero) {
  using Set = void (*)(gpio_v2_line_request &);
  const std::pair<const char *, Set> cases[] = {
      {"none", [](gpio_v2_line_request &) {}},
      {"padding[0]", [](gpio_v2_line_request &r) { r.padding[0] = 1; }},
      {"padding[4]", [](gpio_v2_line_request &r) { r.padding[4] = 0x80000000u; }},
      {"config.padding[0]", [](gpio_v2_line_request &r) { r.config.padding[0] = 1; }},
      {"config.padding[4]", [](gpio_v2_line_request &r) { r.config.padding[4] = 1; }},
  };
  Fd chip(open_chip0());
  for (const auto &[name, set] : cases) {
    gpio_v2_line_request req = line_request(5, kIn);
    set(req);
    EXPECT_EQ(request(chip.get(), req), std::strcmp(name, "none") == 0 ? 0 : EINVAL) << name;
  }
  for (size_t i : {size_t{0}, size_t{3}}) {
    gpio_v2_line_info info{};
    info.offset = 5;
    info.padding[i] = 1;
    EXPECT_EQ(error_of([&] { return ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info); }),
              EINVAL)
        << "line info padding[" << i << "]";
  }
}

TEST_F(Door, AtMostTenAttributes) {
  Fd chip(open_chip0());
  for (uint32_t n : {10u, 11u}) {
    gpio_v2_line_request req = line_request(5, kIn);
    req.config.num_attrs = n;  // attributes naming no line
    for (uint32_t i = 0; i < GPIO_V2_LINE_NUM_ATTRS_MAX; ++i)
      req.config.attrs[i].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
    EXPECT_EQ(request(chip.get(), req), n <= 10 ? 0 : EINVAL) << n << " attributes";
  }
}

gpio_v2_line_config_attribute flags_attr(uint64_t flags, uint64_t mask) {
  gpio_v2_line_config_attribute a{};
  a.attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
  a.attr.flags = flags;
  a.mask = mask;
  return a;
}

gpio_v2_line_config_attribute values_attr(uint64_t values, uint64_t mask) {
  gpio_v2_line_config_attribute a{};
  a.attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  a.attr.values = values;
  a.mask = mask;
  return a;
}

gpio_v2_line_request two_lines(uint32_t a, uint32_t b, uint64_t flags,
                               std::vector<gpio_v2_line_config_attribute> attrs) {
  gpio_v2_line_request req{};
  req.num_lines = 2;
  req.offsets[0] = a;
  req.offsets[1] = b;
  req.config.flags = flags;
  req.config.num_attrs = static_cast<uint32_t>(attrs.size());
  for (size_t i = 0; i < attrs.size(); ++i) req.config.attrs[i] = attrs[i];
  return req;
}

uint64_t info_flags(int chip, uint32_t offset) {
  gpio_v2_line_info info{};
  info.offset = offset;
  EXPECT_EQ(ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
  return info.flags;
}

// libgpiod's mixed requests: a flags attribute gives its lines their own flags in place of the
// request's; of two attributes naming a line, the first counts.
TEST_F(Door, AFlagsAttributeReplacesTheRequestsFlags) {
  Fd chip(open_chip0());
  // Line 6 an input with pull-up, line 5 the request's plain input: 1 and 0 on idle lines.
  gpio_v2_line_request req = two_lines(5, 6, kIn, {flags_attr(kIn | kUp, 0b10)});
  Fd lines;
  ASSERT_EQ(request(chip.get(), req, &lines), 0);
  EXPECT_EQ(values_of(lines.get(), 0b11), 0b10);
  EXPECT_EQ(info_flags(chip.get(), 5), GPIO_V2_LINE_FLAG_USED | kIn);
  EXPECT_EQ(info_flags(chip.get(), 6), GPIO_V2_LINE_FLAG_USED | kIn | kUp);
  lines.reset();

  req = two_lines(5, 6, kIn, {flags_attr(kIn | kUp, 0b10), flags_attr(kIn | kDown, 0b11)});
  ASSERT_EQ(request(chip.get(), req, &lines), 0);
  EXPECT_EQ(values_of(lines.get(), 0b11), 0b10) << "line 6 keeps the first attribute's pull-up";
  EXPECT_EQ(info_flags(chip.get(), 5), GPIO_V2_LINE_FLAG_USED | kIn | kDown);
  lines.reset();

  // An attribute's flags are checked as the request's are: an output's drive on an input.
  req = two_lines(5, 6, kOut, {flags_attr(kIn | kDrain, 0b01)});
  EXPECT_EQ(request(chip.get(), req), EINVAL);
}

// Setting values on a request with an input among the lines set: nothing is set.
TEST_F(Door, SetValuesOnAnInputIsRefusedWholly) {
  Fd chip(open_chip0());
  gpio_v2_line_request req = two_lines(20, 21, kOut, {flags_attr(kIn, 0b10)});
  Fd lines;
  ASSERT_EQ(request(chip.get(), req, &lines), 0);
  gpio_v2_line_values set{0b11, 0b11};
  EXPECT_EQ(error_of([&] { return ioctl(lines.get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &set); }),
            EPERM);
  EXPECT_EQ(values_of(lines.get(), 0b01), 0) << "the output was not set either";
  set = {0b11, 0b01};
  EXPECT_EQ(ioctl(lines.get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &set), 0) << "the output alone";
  EXPECT_EQ(values_of(lines.get(), 0b01), 0b01);
}

// The outputs' first levels: bit i of an output-values attribute for line i where its mask
// names it, 0 elsewhere; the first attribute naming a line counts.
TEST_F(Door, OutputValuesAttributes) {
  struct Case {
    std::vector<gpio_v2_line_config_attribute> attrs;
    int64_t want;
  };
  const Case cases[] = {
      {{}, 0b00},
      {{values_attr(0b10, 0b11)}, 0b10},
      {{values_attr(0b11, 0b01)}, 0b01},
      {{values_attr(0b11, 0b10)}, 0b10},
      {{values_attr(0b00, 0b01), values_attr(0b11, 0b11)}, 0b10},
  };
  Fd chip(open_chip0());
  for (const Case &c : cases) {
    gpio_v2_line_request req = two_lines(20, 21, kOut, c.attrs);
    Fd lines;
    ASSERT_EQ(request(chip.get(), req, &lines), 0);
    EXPECT_EQ(values_of(lines.get(), 0b11), c.want) << c.attrs.size() << " attributes";
  }
}

TEST_F(Door, DebounceOnlyOnAnInput) {
  Fd chip(open_chip0());
  for (uint64_t flags : {kIn, kOut, uint64_t{0}}) {
    gpio_v2_line_request req = line_request(5, flags);
    gpio_v2_line_config_attribute &a = req.config.attrs[req.config.num_attrs++];
    a.attr.id = GPIO_V2_LINE_ATTR_ID_DEBOUNCE;
    a.attr.debounce_period_us = 1000;
    a.mask = 1;
    EXPECT_EQ(request(chip.get(), req), flags == kIn ? 0 : EINVAL) << "flags 0x" << flags;
  }
}

// Active-low lines read and drive inverted. Idle lines read their bias: 1 with a pull-up, 0
// without; the panel holds BUSY (24) low when idle.
TEST_F(Door, ActiveLowInvertsInputsAndOutputs) {
  struct Case {
    uint32_t offset;
    uint64_t flags;
    int64_t want;
  };
  const Case inputs[] = {
      {5, kIn, 0},
      {5, kIn | kLow, 1},
      {5, kIn | kUp, 1},
      {5, kIn | kUp | kLow, 0},
  };
  Fd chip(open_chip0());
  for (const Case &c : inputs) {
    gpio_v2_line_request req = line_request(c.offset, c.flags);
    Fd line;
    ASSERT_EQ(request(chip.get(), req, &line), 0);
    EXPECT_EQ(values_of(line.get()), c.want) << "line " << c.offset << " flags 0x" << c.flags;
  }
  for (uint64_t first : {0, 1}) {
    gpio_v2_line_request req = line_request(20, kOut | kLow, first);
    Fd line;
    ASSERT_EQ(request(chip.get(), req, &line), 0);
    EXPECT_EQ(values_of(line.get()), first);
    const uint64_t then = first ^ 1u;
    gpio_v2_line_values set{then, 1};
    ASSERT_EQ(ioctl(line.get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &set), 0);
    EXPECT_EQ(values_of(line.get()), then);
    EXPECT_EQ(info_flags(chip.get(), 20), GPIO_V2_LINE_FLAG_USED | kOut | kLow);
  }
  // The same through uAPI v1.
  gpiohandle_request v1{};
  v1.lines = 1;
  v1.lineoffsets[0] = 5;
  v1.flags = GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_ACTIVE_LOW;
  ASSERT_EQ(ioctl(chip.get(), GPIO_GET_LINEHANDLE_IOCTL, &v1), 0);
  Fd handle(v1.fd);
  gpiohandle_data data{};
  ASSERT_EQ(ioctl(handle.get(), GPIOHANDLE_GET_LINE_VALUES_IOCTL, &data), 0);
  EXPECT_EQ(data.values[0], 1);
}

// GET_VALUES and SET_VALUES take the lines their mask names among the request's; a mask that
// names none of them is refused.
TEST_F(Door, MasksOfTheValues) {
  Fd chip(open_chip0());
  gpio_v2_line_request req = line_request(20, kOut, 1);
  Fd line;
  ASSERT_EQ(request(chip.get(), req, &line), 0);
  for (uint64_t mask : {uint64_t{0}, uint64_t{0b10}, ~uint64_t{1}}) {
    gpio_v2_line_values v{0, mask};
    EXPECT_EQ(error_of([&] { return ioctl(line.get(), GPIO_V2_LINE_GET_VALUES_IOCTL, &v); }),
              EINVAL)
        << "get, mask 0x" << std::hex << mask;
    EXPECT_EQ(error_of([&] { return ioctl(line.get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &v); }),
              EINVAL)
        << "set, mask 0x" << std::hex << mask;
  }
  EXPECT_EQ(values_of(line.get(), ~uint64_t{0}), 1) << "only the request's lines";
  gpio_v2_line_values v{0, 0b11};
  ASSERT_EQ(ioctl(line.get(), GPIO_V2_LINE_SET_VALUES_IOCTL, &v), 0);
  EXPECT_EQ(values_of(line.get()), 0);
  line.reset();
  // Pulled-up inputs read 1: the answer has the bits of the lines asked for only.
  req = two_lines(5, 6, kIn | kUp, {});
  ASSERT_EQ(request(chip.get(), req, &line), 0);
  EXPECT_EQ(values_of(line.get(), 0b10), 0b10);
  EXPECT_EQ(values_of(line.get(), 0b01), 0b01);
  EXPECT_EQ(values_of(line.get(), 0b11), 0b11);
}

TEST_F(Door, V1HandleValues) {
  Fd chip(open_chip0());
  gpiohandle_request req{};
  req.lines = 2;
  req.lineoffsets[0] = 20;
  req.lineoffsets[1] = 21;
  req.flags = GPIOHANDLE_REQUEST_OUTPUT;
  req.default_values[0] = 7;  // any nonzero value is 1
  ASSERT_EQ(ioctl(chip.get(), GPIO_GET_LINEHANDLE_IOCTL, &req), 0);
  Fd handle(req.fd);
  gpiohandle_data got{};
  std::memset(got.values, 0xAA, sizeof got.values);
  ASSERT_EQ(ioctl(handle.get(), GPIOHANDLE_GET_LINE_VALUES_IOCTL, &got), 0);
  EXPECT_EQ(got.values[0], 1);
  EXPECT_EQ(got.values[1], 0);
  EXPECT_EQ(got.values[2], 0) << "past the handle's lines";
  gpiohandle_data set{};
  set.values[0] = 0;
  set.values[1] = 2;
  ASSERT_EQ(ioctl(handle.get(), GPIOHANDLE_SET_LINE_VALUES_IOCTL, &set), 0);
  ASSERT_EQ(ioctl(handle.get(), GPIOHANDLE_GET_LINE_VALUES_IOCTL, &got), 0);
  EXPECT_EQ(got.values[0], 0);
  EXPECT_EQ(got.values[1], 1);
  // Each uAPI's line ioctls on its own fds only.
  gpio_v2_line_values v{0, 1};
  EXPECT_EQ(error_of([&] { return ioctl(handle.get(), GPIO_V2_LINE_GET_VALUES_IOCTL, &v); }),
            EINVAL);
  gpio_v2_line_request v2 = line_request(22, kIn);
  Fd line;
  ASSERT_EQ(request(chip.get(), v2, &line), 0);
  EXPECT_EQ(error_of([&] { return ioctl(line.get(), GPIOHANDLE_GET_LINE_VALUES_IOCTL, &got); }),
            EINVAL);
  // Setting an input handle's values.
  gpiohandle_request in{};
  in.lines = 1;
  in.lineoffsets[0] = 23;
  in.flags = GPIOHANDLE_REQUEST_INPUT;
  ASSERT_EQ(ioctl(chip.get(), GPIO_GET_LINEHANDLE_IOCTL, &in), 0);
  Fd input(in.fd);
  EXPECT_EQ(error_of([&] { return ioctl(input.get(), GPIOHANDLE_SET_LINE_VALUES_IOCTL, &set); }),
            EPERM);
}

// Line info: a free line is an input nobody uses; a held one says so, with its flags and the
// consumer its request named ("?" for none), in both uAPIs.
TEST_F(Door, LineInfoOfFreeAndHeldLines) {
  Fd chip(open_chip0());
  gpio_v2_line_info info{};
  info.offset = 57;
  ASSERT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
  EXPECT_EQ(info.offset, 57u);
  EXPECT_EQ(info.flags, kIn);
  EXPECT_STREQ(info.consumer, "");
  gpioline_info v1{};
  for (uint32_t offset : {58u, 1000u}) {
    info = {};
    info.offset = offset;
    EXPECT_EQ(error_of([&] { return ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info); }),
              EINVAL);
    v1.line_offset = offset;
    EXPECT_EQ(error_of([&] { return ioctl(chip.get(), GPIO_GET_LINEINFO_IOCTL, &v1); }), EINVAL);
  }
  struct Case {
    uint64_t flags;
    const char *consumer;
    uint32_t v1_flags;  // besides GPIOLINE_FLAG_KERNEL
  };
  const Case cases[] = {
      {kOut | kDrain, "epd", GPIOLINE_FLAG_IS_OUT | GPIOLINE_FLAG_OPEN_DRAIN},
      {kOut | kSource | kLow, "",
       GPIOLINE_FLAG_IS_OUT | GPIOLINE_FLAG_OPEN_SOURCE | GPIOLINE_FLAG_ACTIVE_LOW},
      {kIn | kUp, "a-consumer-name-of-31-letters-x", GPIOLINE_FLAG_BIAS_PULL_UP},
      {kIn | kDown, "x", GPIOLINE_FLAG_BIAS_PULL_DOWN},
      {kIn | kNoBias | kRising, "x", GPIOLINE_FLAG_BIAS_DISABLE},
  };
  for (const Case &c : cases) {
    gpio_v2_line_request req = line_request(57, c.flags);
    std::snprintf(req.consumer, sizeof req.consumer, "%s", c.consumer);
    Fd line;
    ASSERT_EQ(request(chip.get(), req, &line), 0);
    info = {};
    info.offset = 57;
    ASSERT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
    EXPECT_EQ(info.flags, GPIO_V2_LINE_FLAG_USED | c.flags) << c.consumer;
    EXPECT_STREQ(info.consumer, *c.consumer ? c.consumer : "?");
    v1 = {};
    v1.line_offset = 57;
    ASSERT_EQ(ioctl(chip.get(), GPIO_GET_LINEINFO_IOCTL, &v1), 0);
    EXPECT_EQ(v1.flags, GPIOLINE_FLAG_KERNEL | c.v1_flags) << c.consumer;
    EXPECT_STREQ(v1.consumer, info.consumer);
  }
  // A consumer that fills its field: the kernel keeps all but the last character.
  gpio_v2_line_request full = line_request(57, kIn);
  std::memset(full.consumer, 'c', sizeof full.consumer);
  Fd line;
  ASSERT_EQ(request(chip.get(), full, &line), 0);
  info = {};
  info.offset = 57;
  ASSERT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
  EXPECT_EQ(std::string(info.consumer), std::string(sizeof full.consumer - 1, 'c'));
  line.reset();
  // uAPI v1 requests, seen through v1 line info.
  const std::pair<uint32_t, uint32_t> v1_cases[] = {
      {GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_BIAS_DISABLE, GPIOLINE_FLAG_BIAS_DISABLE},
      {GPIOHANDLE_REQUEST_OUTPUT | GPIOHANDLE_REQUEST_OPEN_SOURCE | GPIOHANDLE_REQUEST_ACTIVE_LOW,
       GPIOLINE_FLAG_IS_OUT | GPIOLINE_FLAG_OPEN_SOURCE | GPIOLINE_FLAG_ACTIVE_LOW},
      {GPIOHANDLE_REQUEST_INPUT | GPIOHANDLE_REQUEST_BIAS_PULL_UP, GPIOLINE_FLAG_BIAS_PULL_UP},
  };
  for (const auto &[flags, want] : v1_cases) {
    gpiohandle_request handle{};
    handle.lines = 1;
    handle.lineoffsets[0] = 57;
    handle.flags = flags;
    ASSERT_EQ(ioctl(chip.get(), GPIO_GET_LINEHANDLE_IOCTL, &handle), 0);
    Fd h(handle.fd);
    v1 = {};
    v1.line_offset = 57;
    ASSERT_EQ(ioctl(chip.get(), GPIO_GET_LINEINFO_IOCTL, &v1), 0);
    EXPECT_EQ(v1.flags, GPIOLINE_FLAG_KERNEL | want) << "v1 flags 0x" << std::hex << flags;
  }
  // A released output stays an output.
  gpio_v2_line_request output = line_request(56, kOut);
  ASSERT_EQ(request(chip.get(), output), 0);
  EXPECT_EQ(info_flags(chip.get(), 56), kOut);
  // A v1 handle names its consumer too; an "as is" request reads as an input.
  gpiohandle_request handle{};
  handle.lines = 1;
  handle.lineoffsets[0] = 57;
  std::snprintf(handle.consumer_label, sizeof handle.consumer_label, "v1-user");
  ASSERT_EQ(ioctl(chip.get(), GPIO_GET_LINEHANDLE_IOCTL, &handle), 0);
  Fd h(handle.fd);
  info = {};
  info.offset = 57;
  ASSERT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
  EXPECT_EQ(info.flags, GPIO_V2_LINE_FLAG_USED | kIn);
  EXPECT_STREQ(info.consumer, "v1-user");
  h.reset();
  ASSERT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
  EXPECT_EQ(info.flags, kIn) << "free again";
  EXPECT_STREQ(info.consumer, "");
}

// Requests the chip fd does not know: ENOTTY; the line fd's: EINVAL. Neither can be written.
// The request number counts by its low 32 bits (an int constant arrives sign-extended).
TEST_F(Door, UnknownRequestsAndSignExtension) {
  Fd chip(open_chip0());
  gpio_v2_line_request req = line_request(22, kIn);
  Fd line;
  ASSERT_EQ(request(chip.get(), req, &line), 0);
  int arg = 0;
  EXPECT_EQ(error_of([&] { return ioctl(chip.get(), _IOR(0xB4, 0x7F, int), &arg); }), ENOTTY);
  EXPECT_EQ(error_of([&] { return ioctl(line.get(), _IOR(0xB4, 0x7F, int), &arg); }), EINVAL);
  EXPECT_EQ(error_of([&] { return ioctl(line.get(), GPIO_GET_CHIPINFO_IOCTL, &arg); }), EINVAL);
  EXPECT_EQ(error_of([&] { return write(chip.get(), "1", 1); }), EINVAL);
  EXPECT_EQ(error_of([&] { return write(line.get(), "1", 1); }), EINVAL);
  const auto extended = [](unsigned long request) {
    return static_cast<unsigned long>(static_cast<long>(static_cast<int>(request)));
  };
  gpiochip_info chip_info{};
  ASSERT_EQ(ioctl(chip.get(), extended(GPIO_GET_CHIPINFO_IOCTL), &chip_info), 0);
  EXPECT_EQ(chip_info.lines, 58u);
  gpio_v2_line_values v{0xF, 1};
  ASSERT_EQ(ioctl(line.get(), extended(GPIO_V2_LINE_GET_VALUES_IOCTL), &v), 0);
  EXPECT_EQ(v.bits, 0u);
}

// A request outlives its chip's fd; the line is held until the request's fd closes.
TEST_F(Door, ARequestOutlivesItsChipFd) {
  Fd chip(open_chip0());
  gpio_v2_line_request req = line_request(20, kOut, 1);
  Fd line;
  ASSERT_EQ(request(chip.get(), req, &line), 0);
  chip.reset();
  EXPECT_EQ(values_of(line.get()), 1);
  Fd again(open_chip0());
  gpio_v2_line_request second = line_request(20, kIn);
  EXPECT_EQ(request(again.get(), second), EBUSY);
  line.reset();
  EXPECT_EQ(request(again.get(), second), 0);
}

}  // namespace

namespace {

struct HolderCase {
  uint32_t offset;
  const char *name;
  const char *consumer;  // "" for a free line
};

// Line info of `offset` on `chip` in both uAPIs, and what a request of it as an output gets in
// each: "NAME|CONSUMER|v2 flags|v1 flags|v2 errno|v1 errno".
std::string line_seen(int chip, uint32_t offset) {
  gpio_v2_line_info info{};
  info.offset = offset;
  gpioline_info v1{};
  v1.line_offset = offset;
  if (ioctl(chip, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0 ||
      ioctl(chip, GPIO_GET_LINEINFO_IOCTL, &v1) != 0)
    return "no line info";
  if (std::string(v1.name) != info.name || std::string(v1.consumer) != info.consumer)
    return "the uAPIs disagree";
  gpio_v2_line_request req = line_request(offset, kOut);
  const int v2_error = request(chip, req);
  gpiohandle_request handle{};
  handle.lines = 1;
  handle.lineoffsets[0] = offset;
  handle.flags = GPIOHANDLE_REQUEST_OUTPUT;
  const int v1_error = error_of([&] { return ioctl(chip, GPIO_GET_LINEHANDLE_IOCTL, &handle); });
  if (v1_error == 0) close(handle.fd);
  return std::string(info.name) + "|" + info.consumer + "|" + std::to_string(info.flags) + "|" +
         std::to_string(v1.flags) + "|" + std::to_string(v2_error) + "|" + std::to_string(v1_error);
}

}  // namespace

// While SPI is on, its driver holds SPI0's chip selects, GPIO 8 (CE0) and 7 (CE1), as
// active-low outputs: shown used with the kernel's consumer, refused with EBUSY. Their
// neighbours are free. With SPI off (no-spi) the chip selects are free too. Runs plainly and
// with each fault whose chips open.
TEST(Fault, SpiChipSelectsAreHeldWhileSpiIsOn) {
  const std::string f = door::fault();
  if (f == "no-gpiochip" || f == "gpiochip-denied" || f == "not-a-gpiochip")
    GTEST_SKIP() << "no chip to look at";
  const bool spi_on = f != "no-spi";
  const std::string held =
      std::to_string(GPIO_V2_LINE_FLAG_USED | kOut | kLow) + "|" +
      std::to_string(GPIOLINE_FLAG_KERNEL | GPIOLINE_FLAG_IS_OUT | GPIOLINE_FLAG_ACTIVE_LOW) + "|" +
      std::to_string(EBUSY) + "|" + std::to_string(EBUSY);
  const std::string free = std::to_string(kIn) + "|0|0|0";
  const HolderCase cases[] = {
      {6, "GPIO6", ""},
      {7, "SPI_CE1_N", spi_on ? "spi0 CS1" : ""},
      {8, "SPI_CE0_N", spi_on ? "spi0 CS0" : ""},
      {9, "SPI_MISO", ""},
  };
  Fd chip(open_chip0());
  ASSERT_GE(chip.get(), 0);
  for (const HolderCase &c : cases)
    EXPECT_EQ(line_seen(chip.get(), c.offset),
              std::string(c.name) + "|" + c.consumer + "|" + (*c.consumer ? held : free))
        << "GPIO " << c.offset;
  // Not on another chip: gpiochip1's lines 7 and 8 (it has 8) are nobody's.
  Fd expander(open_chip(1));
  EXPECT_EQ(line_seen(expander.get(), 7), "GPIO7||" + free);
}

// Line names as the Pi 4's device tree gives them (gpio-line-names); its expander chip names
// none of its own here.
TEST_F(Door, LineNamesOfThePi4) {
  const std::pair<uint32_t, const char *> cases[] = {
      {0, "ID_SDA"},    {1, "ID_SCL"},      {2, "SDA1"},           {4, "GPIO_GCLK"},
      {11, "SPI_SCLK"}, {14, "TXD1"},       {15, "RXD1"},          {17, "GPIO17"},
      {27, "GPIO27"},   {28, "RGMII_MDIO"}, {43, "SPIFLASH_CE_N"}, {57, "RGMII_TXD3"},
  };
  Fd chip(open_chip0());
  for (const auto &[offset, name] : cases) {
    gpio_v2_line_info info{};
    info.offset = offset;
    ASSERT_EQ(ioctl(chip.get(), GPIO_V2_GET_LINEINFO_IOCTL, &info), 0);
    EXPECT_STREQ(info.name, name) << "line " << offset;
  }
}

namespace {

// What `body` writes to standard error.
template <typename Body>
std::string stderr_of(Body body) {
  char path[] = "/tmp/epd213-door-stderr-XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) return "no temporary file";
  unlink(path);
  const int saved = dup(2);
  dup2(file, 2);
  body();
  dup2(saved, 2);
  close(saved);
  std::string out(4096, '\0');
  const ssize_t n = pread(file, out.data(), out.size(), 0);
  close(file);
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

}  // namespace

// A request the door does not emulate is refused, with one line of the simulator's own naming
// it (by name where the door knows it), once per request however often it comes.
TEST_F(Door, RequestsNotEmulatedAreNamed) {
  Fd chip(open_chip0());
  gpio_v2_line_request req = line_request(22, kIn);
  Fd line;
  ASSERT_EQ(request(chip.get(), req, &line), 0);
  Fd spi(open("/dev/spidev0.1", O_RDWR));
  int errors[3] = {};
  const std::string said = stderr_of([&] {
    for (int i = 0; i < 2; ++i) {
      gpio_v2_line_config config{};
      errors[0] =
          error_of([&] { return ioctl(line.get(), GPIO_V2_LINE_SET_CONFIG_IOCTL, &config); });
      gpio_v2_line_info info{};
      errors[1] =
          error_of([&] { return ioctl(chip.get(), GPIO_V2_GET_LINEINFO_WATCH_IOCTL, &info); });
      int value = 0;
      errors[2] = error_of([&] { return ioctl(spi.get(), _IOR('k', 0x7E, int), &value); });
    }
  });
  EXPECT_EQ(errors[0], EOPNOTSUPP);
  EXPECT_EQ(errors[1], EOPNOTSUPP);
  EXPECT_EQ(errors[2], ENOTTY);
  EXPECT_EQ(said,
            "epd213 simulator: a line request of /dev/gpiochip0: GPIO_V2_LINE_SET_CONFIG_IOCTL "
            "(0xc110b40d) is not emulated; refused with EOPNOTSUPP\n"
            "epd213 simulator: /dev/gpiochip0: GPIO_V2_GET_LINEINFO_WATCH_IOCTL (0xc100b406) is "
            "not emulated; refused with EOPNOTSUPP\n"
            "epd213 simulator: /dev/spidev0.1: ioctl request 0x80046b7e is not emulated; refused "
            "with ENOTTY\n");
}
