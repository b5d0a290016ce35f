#!/usr/bin/env python3
"""Drives the card library as an outside script would: nothing but libTarvik.so, a settings file
and pardova-cardsim. Issues a guest card for rooms 1208 and 1209 onto a blank Mifare card and a
blank SLE4442 card, reads it back with ReadCard, and checks the raw card bytes that
`pardova-cardsim show` prints against the card layout (with the default card constants).

usage: outside_script_test.py BIN_DIR
"""
import ctypes
import json
import os
import subprocess
import sys
import tempfile

BIN = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("PARDOVA_BIN_DIR", ".")
CARDSIM = os.path.join(BIN, "pardova-cardsim")

# Default card constants of the [CardKeys] section.
SCRAMBLE_COUNT, SCRAMBLE_MASK1, SCRAMBLE_BITS, SCRAMBLE_MASK2 = 19, 0x5A, 3, 0xC6
HOTEL = [0x91, 0x2A, 0x4E, 0x7C]  # Pass=7C4E2A91, least significant byte first

I16 = ctypes.c_int16
failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def crc16(data):
    reg = 0xFFFF
    for b in data:
        reg ^= b
        for _ in range(8):
            reg = (reg >> 1) ^ 0xA001 if reg & 1 else reg >> 1
    return reg & 0xFF, reg >> 8


def unscramble(block):
    b = [x ^ SCRAMBLE_MASK2 for x in block]
    bits = int.from_bytes(bytes(b), "big")
    n = 28 * 8
    r = SCRAMBLE_BITS
    bits = ((bits >> r) | (bits << (n - r))) & ((1 << n) - 1)
    b = list(bits.to_bytes(28, "big"))
    for i in range(SCRAMBLE_COUNT):
        b[i] ^= SCRAMBLE_MASK1
    return b


def open_main_block(block, s0):
    b = unscramble(block)
    b[25] ^= s0
    b[26] = (~b[26] & 0xFF) ^ s0
    check("main block CRC", crc16(b[:27]), (0, 0))
    return b


def cardsim(ini, *args):
    out = subprocess.run([CARDSIM, "--ini", ini, *args], check=True, capture_output=True, text=True)
    return out.stdout.strip()


def arr(n, values=()):
    a = (I16 * n)()
    for i, v in enumerate(values):
        a[i] = v
    return a


def issue_and_read(lib, ini):
    cardsn = arr(8)
    start, end = arr(6, [2008, 5, 14, 14, 30]), arr(6, [2008, 5, 16, 12, 0])
    targets = arr(12, [1208, 1209])
    kind = arr(3)
    rc = lib.MakeGuestCard(cardsn, None, I16(0), arr(4), arr(4), targets, I16(1), kind, arr(4), start, end)
    check("MakeGuestCard", rc, 1)
    check("years after the call", (start[0], end[0]), (8, 8))

    number, override = I16(0), I16(0)
    rtargets, rkind, rstart, rend, rsn = arr(12), arr(2), arr(6), arr(6), arr(8)
    rc = lib.ReadCard(rsn, None, ctypes.byref(number), arr(4), arr(4), rtargets, ctypes.byref(override), rkind,
                      None, rstart, rend)
    check("ReadCard", rc, 1)
    check("kind", rkind[0], 4)
    check("rooms", list(rtargets[:2]), [1208, 1209])
    check("start", list(rstart[:5]), [2008, 5, 14, 14, 30])
    check("end", list(rend[:5]), [2008, 5, 16, 12, 0])
    check("override", override.value, 1)
    return list(cardsn)


def expected_entries():
    return [8, 5, 14, 14, 30, 8, 5, 16, 12, 0, 0x04, 0xB8, 0x04, 0xB9, 0, 0, 0, 0, 18, 1] + HOTEL + [4]


def expected_ext():
    ext = [0] * 12 + [44, 0]
    return ext + list(crc16(ext))


def main():
    lib = ctypes.CDLL(os.path.join(BIN, "libTarvik.so"))
    for name in ("MakeGuestCard", "ReadCard", "EncodeInit", "M1EncryptCard"):
        getattr(lib, name).restype = I16
    lib.EncodeInit.argtypes = [ctypes.c_char_p]

    with tempfile.TemporaryDirectory() as home:
        # Before EncodeInit no card technology is chosen.
        check("MakeGuestCard before EncodeInit",
              lib.MakeGuestCard(arr(8), None, I16(0), arr(4), arr(4), arr(12), I16(0), arr(3), arr(4), arr(6),
                                arr(6)), -9)

        # Mifare: a blank card is a factory card; the record sector gets its card key first.
        ini = os.path.join(home, "mifare.ini")
        with open(ini, "w") as f:
            f.write("[SystemInfo]\nPass=7C4E2A91\n[Config]\nLockType=4\nSector=1\nSimStore=sim\n")
        card = cardsim(ini, "new", "mifare1k", "--blank", "--uid", "11223344")
        cardsim(ini, "place", card)
        check("EncodeInit (Mifare)", lib.EncodeInit(ini.encode()), 1)
        check("M1EncryptCard", lib.M1EncryptCard(arr(5, [1])), 1)
        cardsn = issue_and_read(lib, ini)
        check("Mifare CardSn", cardsn, [0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0])
        shown = json.loads(cardsim(ini, "show", card))
        check("kind", shown["kind"], "mifare1k")
        check("uid", shown["uid"], "11223344")
        mem = bytes.fromhex(shown["memory"])
        check("memory size", len(mem), 1024)
        main_block = open_main_block(mem[64:92], 0x11)
        check("record entries 0-24", main_block[:25], expected_entries())
        check("entries 28-31", list(mem[92:96]), [28, 29, 30, 31])
        check("extension block", list(mem[96:112]), expected_ext())
        check("trailer access bytes", list(mem[118:122]), [0xFF, 0x07, 0x80, 0x69])
        check("key A = key B", mem[112:118], mem[122:128])

        # SLE4442: a blank card carries the security code derived from its number.
        ini = os.path.join(home, "contact.ini")
        with open(ini, "w") as f:
            f.write("[SystemInfo]\nPass=7C4E2A91\n[Config]\nLockType=1\nSimStore=sim\n")
        card = cardsim(ini, "new", "sle4442", "--blank", "--uid", "A1B2C3")
        cardsim(ini, "place", card)
        check("EncodeInit (contact)", lib.EncodeInit(ini.encode()), 1)
        cardsn = issue_and_read(lib, ini)
        shown = json.loads(cardsim(ini, "show", card))
        check("errorCounter", shown["errorCounter"], 3)
        mem = bytes.fromhex(shown["memory"])
        check("memory size", len(mem), 256)
        check("CardSn", cardsn[:4], list(mem[60:64]))
        check("card number", list(mem[60:63]), [0xA1, 0xB2, 0xC3])
        main_block = open_main_block(mem[32:60], mem[60])
        check("record entries 0-24", main_block[:25], expected_entries())
        check("extension block", list(mem[64:80]), expected_ext())

    if failures:
        print("\n".join(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
