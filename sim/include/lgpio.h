/* Stand-in for the lgpio library's header, used where the real lgpio is not installed.
 *
 * It declares the subset of lgpio's C API that this project calls, with the real library's
 * prototypes, so that the board layer compiles unchanged against either. The functions are
 * implemented over the simulated board in sim/. The error codes and texts are lgpio's. */
#ifndef EPD213_SIM_LGPIO_H
#define EPD213_SIM_LGPIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Line flags of lgGpioClaimInput / lgGpioClaimOutput. */
#define LG_SET_ACTIVE_LOW   4
#define LG_SET_OPEN_DRAIN   8
#define LG_SET_OPEN_SOURCE 16
#define LG_SET_PULL_UP     32
#define LG_SET_PULL_DOWN   64
#define LG_SET_PULL_NONE  128

#define LG_LOW  0
#define LG_HIGH 1

int lgGpiochipOpen(int gpioDev);
int lgGpioClaimInput(int handle, int lFlags, int gpio);
int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level);
int lgGpioRead(int handle, int gpio);
int lgGpioWrite(int handle, int gpio, int level);

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags);
int lgSpiWrite(int handle, const char *txBuf, int count);
int lgSpiRead(int handle, char *rxBuf, int count);

int lgSerialOpen(const char *serDev, int serBaud, int serFlags);
int lgSerialWriteByte(int handle, int byteVal);
int lgSerialReadByte(int handle);
int lgSerialWrite(int handle, const char *txBuf, int count);
int lgSerialRead(int handle, char *rxBuf, int count);

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags);

int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset, int pwmCycles);

uint64_t lguTimestamp(void);
void lguSleep(double sleepSecs);
const char *lguErrorText(int error);

#ifdef __cplusplus
}
#endif

#endif
