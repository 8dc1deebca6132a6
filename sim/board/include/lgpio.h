/* Stand-in for the lgpio library's header, used where the real lgpio is not installed.
 *
 * It declares the part of lgpio's C API (version 0.2.2) that a program driving a panel, a serial
 * port or a PWM line is likely to call, with the real library's prototypes, types and constants,
 * so that code compiles unchanged against either. The functions are implemented over the
 * simulated board in sim/ (see epdsim/board.h). The error codes are lgpio's. */
#ifndef EPD213_SIM_LGPIO_H
#define EPD213_SIM_LGPIO_H

/* lgpio's own interface, spelled as lgpio spells it (C typedefs, bare macro values, its parameter
 * names), so the house checks do not apply. */
/* NOLINTBEGIN */

#include <stdint.h>

#define LGPIO_VERSION 0x00020200

#define LG_GPIO_NAME_LEN  32
#define LG_GPIO_LABEL_LEN 32
#define LG_GPIO_USER_LEN  32

#ifdef __cplusplus
extern "C" {
#endif

typedef struct lgChipInfo_s {
  uint32_t lines;                /* number of GPIO */
  char name[LG_GPIO_NAME_LEN];   /* Linux name, e.g. "gpiochip0" */
  char label[LG_GPIO_LABEL_LEN]; /* functional name, e.g. "pinctrl-bcm2711" */
} lgChipInfo_t, *lgChipInfo_p;

typedef struct lgLineInfo_s {
  uint32_t offset;             /* GPIO number */
  uint32_t lFlags;             /* LG_GPIO_IS_*, plus lgpio's own mode of the line << 8 */
  char name[LG_GPIO_NAME_LEN]; /* GPIO name */
  char user[LG_GPIO_USER_LEN]; /* user */
} lgLineInfo_t, *lgLineInfo_p;

/* Line flags of lgGpioClaimInput / lgGpioClaimOutput. */
#define LG_SET_ACTIVE_LOW  4
#define LG_SET_OPEN_DRAIN  8
#define LG_SET_OPEN_SOURCE 16
#define LG_SET_PULL_UP     32
#define LG_SET_PULL_DOWN   64
#define LG_SET_PULL_NONE   128

/* Set by lgpio itself on the claims it makes (lgGpioClaimInput adds LG_SET_INPUT,
 * lgGpioClaimOutput LG_SET_OUTPUT). */
#define LG_SET_REALTIME_CLOCK 256
#define LG_SET_INPUT          512
#define LG_SET_OUTPUT         1024

/* Line flags reported by lgGpioGetLineInfo (the kernel's view of the line). Bits 8 to 15 of
 * lFlags hold lgpio's own mode of the line in this process: 1 claimed as an input, 2 as an
 * output, 0 not claimed here. */
#define LG_GPIO_IS_KERNEL         1
#define LG_GPIO_IS_OUTPUT         2
#define LG_GPIO_IS_ACTIVE_LOW     4
#define LG_GPIO_IS_OPEN_DRAIN     8
#define LG_GPIO_IS_OPEN_SOURCE    16
#define LG_GPIO_IS_PULL_UP        32
#define LG_GPIO_IS_PULL_DOWN      64
#define LG_GPIO_IS_PULL_NONE      128
#define LG_GPIO_IS_INPUT          65536
#define LG_GPIO_IS_RISING_EDGE    131072
#define LG_GPIO_IS_FALLING_EDGE   262144
#define LG_GPIO_IS_REALTIME_CLOCK 524288

#define LG_LOW  0
#define LG_HIGH 1

/* Error codes. */
#define LG_OKAY                0
#define LG_INIT_FAILED         -1
#define LG_BAD_MICROS          -2
#define LG_BAD_PATHNAME        -3
#define LG_NO_HANDLE           -4
#define LG_BAD_HANDLE          -5
#define LG_BAD_SOCKET_PORT     -6
#define LG_NOT_PERMITTED       -7
#define LG_SOME_PERMITTED      -8
#define LG_BAD_SCRIPT          -9
#define LG_BAD_TX_TYPE         -10
#define LG_GPIO_IN_USE         -11
#define LG_BAD_PARAM_NUM       -12
#define LG_DUP_TAG             -13
#define LG_TOO_MANY_TAGS       -14
#define LG_BAD_SCRIPT_CMD      -15
#define LG_BAD_VAR_NUM         -16
#define LG_NO_SCRIPT_ROOM      -17
#define LG_NO_MEMORY           -18
#define LG_SOCK_READ_FAILED    -19
#define LG_SOCK_WRIT_FAILED    -20
#define LG_TOO_MANY_PARAM      -21
#define LG_SCRIPT_NOT_READY    -22
#define LG_BAD_TAG             -23
#define LG_BAD_MICS_DELAY      -24
#define LG_BAD_MILS_DELAY      -25
#define LG_I2C_OPEN_FAILED     -26
#define LG_SERIAL_OPEN_FAILED  -27
#define LG_SPI_OPEN_FAILED     -28
#define LG_BAD_I2C_BUS         -29
#define LG_BAD_I2C_ADDR        -30
#define LG_BAD_SPI_CHANNEL     -31
#define LG_BAD_I2C_FLAGS       -32
#define LG_BAD_SPI_FLAGS       -33
#define LG_BAD_SERIAL_FLAGS    -34
#define LG_BAD_SPI_SPEED       -35
#define LG_BAD_SERIAL_DEVICE   -36
#define LG_BAD_SERIAL_SPEED    -37
#define LG_BAD_FILE_PARAM      -38
#define LG_BAD_I2C_PARAM       -39
#define LG_BAD_SERIAL_PARAM    -40
#define LG_I2C_WRITE_FAILED    -41
#define LG_I2C_READ_FAILED     -42
#define LG_BAD_SPI_COUNT       -43
#define LG_SERIAL_WRITE_FAILED -44
#define LG_SERIAL_READ_FAILED  -45
#define LG_SERIAL_READ_NO_DATA -46
#define LG_UNKNOWN_COMMAND     -47
#define LG_SPI_XFER_FAILED     -48
#define LG_BAD_POINTER         -49
#define LG_MSG_TOOBIG          -50
#define LG_BAD_MALLOC_MODE     -51
#define LG_TOO_MANY_SEGS       -52
#define LG_BAD_I2C_SEG         -53
#define LG_BAD_SMBUS_CMD       -54
#define LG_BAD_I2C_WLEN        -55
#define LG_BAD_I2C_RLEN        -56
#define LG_BAD_I2C_CMD         -57
#define LG_FILE_OPEN_FAILED    -58
#define LG_BAD_FILE_MODE       -59
#define LG_BAD_FILE_FLAG       -60
#define LG_BAD_FILE_READ       -61
#define LG_BAD_FILE_WRITE      -62
#define LG_FILE_NOT_ROPEN      -63
#define LG_FILE_NOT_WOPEN      -64
#define LG_BAD_FILE_SEEK       -65
#define LG_NO_FILE_MATCH       -66
#define LG_NO_FILE_ACCESS      -67
#define LG_FILE_IS_A_DIR       -68
#define LG_BAD_SHELL_STATUS    -69
#define LG_BAD_SCRIPT_NAME     -70
#define LG_CMD_INTERRUPTED     -71
#define LG_BAD_EVENT_REQUEST   -72
#define LG_BAD_GPIO_NUMBER     -73
#define LG_BAD_GROUP_SIZE      -74
#define LG_BAD_LINEINFO_IOCTL  -75
#define LG_BAD_READ            -76
#define LG_BAD_WRITE           -77
#define LG_CANNOT_OPEN_CHIP    -78
#define LG_GPIO_BUSY           -79
#define LG_GPIO_NOT_ALLOCATED  -80
#define LG_NOT_A_GPIOCHIP      -81
#define LG_NOT_ENOUGH_MEMORY   -82
#define LG_POLL_FAILED         -83
#define LG_TOO_MANY_GPIOS      -84
#define LG_UNEGPECTED_ERROR    -85
#define LG_BAD_PWM_MICROS      -86
#define LG_NOT_GROUP_LEADER    -87
#define LG_SPI_IOCTL_FAILED    -88
#define LG_BAD_GPIOCHIP        -89
#define LG_BAD_CHIPINFO_IOCTL  -90
#define LG_BAD_CONFIG_FILE     -91
#define LG_BAD_CONFIG_VALUE    -92
#define LG_NO_PERMISSIONS      -93
#define LG_BAD_USERNAME        -94
#define LG_BAD_SECRET          -95
#define LG_TX_QUEUE_FULL       -96
#define LG_BAD_CONFIG_ID       -97
#define LG_BAD_DEBOUNCE_MICS   -98
#define LG_BAD_WATCHDOG_MICS   -99
#define LG_BAD_SERVO_FREQ      -100
#define LG_BAD_SERVO_WIDTH     -101
#define LG_BAD_PWM_FREQ        -102
#define LG_BAD_PWM_DUTY        -103
#define LG_GPIO_NOT_AN_OUTPUT  -104
#define LG_INVALID_GROUP_ALERT -105

/* GPIO chips and lines. */
int lgGpiochipOpen(int gpioDev);
int lgGpiochipClose(int handle);
int lgGpioGetChipInfo(int handle, lgChipInfo_p chipInfo);
int lgGpioGetLineInfo(int handle, int gpio, lgLineInfo_p lineInfo);
int lgGpioClaimInput(int handle, int lFlags, int gpio);
int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level);
int lgGpioFree(int handle, int gpio);
int lgGpioRead(int handle, int gpio);
int lgGpioWrite(int handle, int gpio, int level);
int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset,
            int pwmCycles);

/* SPI. */
int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags);
int lgSpiClose(int handle);
int lgSpiRead(int handle, char *rxBuf, int count);
int lgSpiWrite(int handle, const char *txBuf, int count);
int lgSpiXfer(int handle, const char *txBuf, char *rxBuf, int count);

/* Serial. */
int lgSerialOpen(const char *serDev, int serBaud, int serFlags);
int lgSerialClose(int handle);
int lgSerialWriteByte(int handle, int byteVal);
int lgSerialReadByte(int handle);
int lgSerialWrite(int handle, const char *txBuf, int count);
int lgSerialRead(int handle, char *rxBuf, int count);
int lgSerialDataAvailable(int handle);

/* I2C. */
int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags);
int lgI2cClose(int handle);

/* Utilities. */
uint64_t lguTimestamp(void);
double lguTime(void);
void lguSleep(double sleepSecs);
int lguVersion(void);
const char *lguErrorText(int error);

#ifdef __cplusplus
}
#endif

/* NOLINTEND */

#endif
