// Public interface of the reader link library: the serial link to the card encoder and the
// encoder commands of each card family. Every export has C linkage and returns a 16-bit result
// code named in EncoderResults.h (rlOK = 1 for done, negative for a failure; Command57 returns 0
// for done, InitCommDev and CloseCommDev always 0). A null pointer where the call needs an array
// gives rlParameterInvalid.
#pragma once

#include <stdint.h>

#include "EncoderResults.h"

#ifdef __cplusplus
extern "C" {
#endif
#pragma GCC visibility push(default)

// Port numbers 1 to 12 name serial devices; the defaults are /dev/ttyS0-3 for 1-4 and
// /dev/ttyUSB0-7 for 5-12. Result 1, or -8 for a port outside 1 to 12 or a null path.
int16_t SetPortDevice(int16_t port, const char *path);

// The link.
int16_t OpenPort(int16_t port, int32_t baud);
int16_t ClosePort(void);
int16_t SendData(const uint8_t *bytes, int16_t count);
int16_t ReceiveData(uint8_t *buffer, int16_t expectedLength, int16_t timeoutSeconds);
int16_t WaitForCommRxd(void);
int16_t ReceiveOneByte(uint8_t *out);
int16_t InitCommDev(uint8_t portIndex);
int16_t CloseCommDev(int32_t ignored);
int16_t AT88RF256_12_OpenCommPort(int16_t port);
int16_t AT88RF256_12_CloseCommPort(void);
int16_t M1_OpenCommPort(int16_t port);
int16_t M1_CloseCommPort(void);
int16_t MG_OpenCommPort(int16_t port);
int16_t MG_CloseCommPort(void);
int16_t GetRfDllVersion_0(char *text);
// One S-frame from payload bytes; the reply's status byte (0 to 255) or a negative code.
int16_t SendFrame(const uint8_t *payload, int16_t count);
int16_t ReceiveReply(uint8_t *buffer, int16_t expectedLength, int16_t timeoutSeconds);

// Encoder identification.
int16_t GetRfRwVersion_1(char *text);
int16_t T57_GetRdVer(uint8_t *out);
int16_t M1_GetRdVer(int16_t ignored);

// T5557 cards.
int16_t Command57(uint8_t ignoredFirst, uint8_t mode, const uint8_t *password, uint8_t ignoredFourth, uint8_t operation,
                  uint8_t block, uint8_t *data);

// EM4100 and TI transponders.
int16_t EM4100_ReadRom(uint8_t *id);
int16_t TI0036_Read(uint8_t *data, uint8_t *flag);
int16_t TI0036_Write(uint8_t *data, uint8_t *flag);
int16_t TI0036_CalCRC16(const uint8_t *data, uint8_t length, uint8_t *crcFirst, uint8_t *crcSecond);
int16_t TI0034_ReadRom(uint8_t *data, uint8_t tries);

// AT88RF256 data cards and the encoder's signals.
int16_t AT88RF256_12_ReadDataCard(uint8_t *buffer);  // buffer of 8193 bytes
int16_t AT88RF256_12_Beep(uint8_t code);
int16_t AT88RF256_12_PowerOn(void);
int16_t AT88RF256_12_PowerOff(void);

// M1 data cards.
int16_t M1_ReadDataCard(uint8_t *buffer);  // buffer of 8193 bytes
int16_t M1_WrA1208EEP(uint8_t device, uint8_t address, uint8_t count, const uint8_t *data);
int16_t EraseDataCard(uint8_t *scratch);
int16_t QueryDataCardType(uint8_t *scratch);

// The hand-held programmer's memory image.
int16_t PDA_RcvOpenDoorData(uint8_t *buffer);  // buffer of 8193 bytes

// The encoder's own memory.
int16_t eeReadByte(uint8_t first, uint8_t second, uint8_t *out);
int16_t eeWriteByte(uint8_t first, uint8_t second, const uint8_t *value);

// The magnetic-stripe writer.
int16_t MG_CLE(void);
int16_t MG_CardRead(uint8_t *buffer, uint8_t *length);
int16_t MG_CardWrite(uint8_t *data, uint8_t length);

#pragma GCC visibility pop
#ifdef __cplusplus
}
#endif
