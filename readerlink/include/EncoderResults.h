/* The result codes of the card encoding library and the reader link library: signed 16-bit
 * values, 1 for success and negative for a failure. The names are those the program's result
 * messages are keyed by; callers compare with the names, never with the numbers. */
#pragma once

enum EncoderResult {
    rlOK = 1,
    rlCardPlace = -1,            /* no card answers */
    rlMakeCardMachineConn = -2,  /* the encoder cannot be reached */
    rlCardUseForSys = -3,        /* the card's data fail their check */
    rlCardTypeError = -4,        /* card of another type, or selecting it failed */
    rlReadWriteError = -5,       /* reading or writing a block failed */
    rlComProtOpenError = -6,     /* the port or reader is not open */
    rlDataCardReadOver = -7,     /* no further opening record */
    rlParameterInvalid = -8,     /* an argument out of range, or a null array */
    rlNonSupportDoing = -9,      /* not supported by this lock type */
    rlOtherError = -10,
    rlPortUseingError = -11,     /* the port cannot be opened or set up */
    rlCorrespondenceError = -12, /* the exchange with the encoder or hand-held failed */
    rlCardNotEmpty = -13,        /* a card to be written is not blank */
    rlPassError = -14,           /* wrong key, security code or hotel code */
    rlOperationFailure = -15,    /* the encoder refused the operation */
    rlSectorProtected = -16,     /* Mifare sector protection: the sector already opens with the card key */
    rlSectorInTransport = -17    /* Mifare sector protection: the sector already opens with the transport key */
};
