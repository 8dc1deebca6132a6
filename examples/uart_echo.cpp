// Serial echo through the board layer: greets on the Pi's serial port, then sends back every
// byte it receives until the line stays quiet for a while or the end byte arrives.
// For a loop-back check, join the TX and RX pins (GPIO 14 and 15).
#include <cstdint>
#include <cstdio>

#include "zv_lgpio.h"

// Settings.
constexpr const char *kDevice = "/dev/serial0";  // the Pi's primary UART
constexpr int kBaud = 115200;                    // one of lgpio's standard rates
constexpr uint32_t kPollMs = 10;                 // pause while no byte is waiting
constexpr int kQuietPolls = 500;                 // empty polls in a row that end the echo (5 s)
constexpr int kEndByte = 0x04;                   // Ctrl-D ends it at once
constexpr char kGreeting[] = "echo ready\r\n";

int main(void) {
  puts("uart echo");
  LG_UART_Init(kDevice, kBaud);
  if (UART_handle < 0) {
    puts("serial port open failed:");
    puts(Lgpio_error_text(UART_handle));
    return 1;
  }
  LG_UART_writebytes(reinterpret_cast<const uint8_t *>(kGreeting), sizeof kGreeting - 1);

  int quiet = 0;
  while (quiet < kQuietPolls) {
    const int byte = LG_UART_readbyte();  // a byte, or lgpio's error when none is waiting
    if (byte < 0) {
      ++quiet;
      delay(kPollMs);
      continue;
    }
    if (byte == kEndByte) break;
    LG_UART_writebyte(static_cast<uint8_t>(byte));
    quiet = 0;
  }
  puts("end");
  return 0;
}
