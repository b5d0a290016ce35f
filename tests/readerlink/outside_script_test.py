#!/usr/bin/env python3
"""The reader link library as a script outside the project uses it: ctypes, a pseudo-terminal,
SetPortDevice, and the bytes on the wire checked against the encoders' formats."""
import ctypes
import os
import pty
import select
import sys
import threading
import tty

lib = ctypes.CDLL(os.path.join(sys.argv[1], "libVelmor.so"))
for name in ("SetPortDevice", "OpenPort", "ClosePort", "Command57", "M1_WrA1208EEP", "T57_GetRdVer"):
    getattr(lib, name).restype = ctypes.c_int16


def sframe(payload):
    return bytes([0x53, len(payload)]) + bytes(payload) + bytes([sum(payload) & 0xFF])


class Peer(threading.Thread):
    """Reads what the host sends; after each expected count of bytes, sends the reply."""

    def __init__(self, fd, script):
        super().__init__(daemon=True)
        self.fd, self.script, self.got = fd, script, bytearray()

    def run(self):
        used = 0
        for expect, reply in self.script:
            while len(self.got) - used < expect:
                ready, _, _ = select.select([self.fd], [], [], 10)
                if not ready:
                    return
                self.got += os.read(self.fd, 512)
            used += expect
            os.write(self.fd, reply)


def check(condition, what):
    if not condition:
        print("FAILED:", what)
        sys.exit(1)


master, slave = pty.openpty()
tty.setraw(master)
check(lib.SetPortDevice(1, os.ttyname(slave).encode()) == 1, "SetPortDevice")

# A T5557 block read: 53 02 28 01 29 on the wire, reply data copied, result 0.
peer = Peer(master, [(5, sframe([0x01, 0x11, 0x22, 0x33, 0x44]))])
peer.start()
check(lib.OpenPort(1, 2400) == 1, "OpenPort")
data = (ctypes.c_uint8 * 4)()
password = (ctypes.c_uint8 * 4)()
check(lib.Command57(0, 0, password, 0, 3, 1, data) == 0, "Command57 result")
peer.join(10)
check(bytes(peer.got) == bytes([0x53, 0x02, 0x28, 0x01, 0x29]), "Command57 bytes: " + peer.got.hex())
check(bytes(data) == bytes([0x11, 0x22, 0x33, 0x44]), "Command57 data")

# The M1 EEPROM page write: handshake, the packet 00 B4 12 A2 10 <16 zeros> EB 03, acknowledge.
packet = bytes([0x00, 0xB4, 0x12, 0xA2, 0x10]) + bytes(16) + bytes([0xEB, 0x03])
peer = Peer(master, [(1, b"\x06"), (len(packet), b"\x20"), (1, bytes([0x00, 0xB4, 0x00, 0xFF, 0x03]))])
peer.start()
zeros = (ctypes.c_uint8 * 16)()
check(lib.M1_WrA1208EEP(0xA2, 0x10, 16, zeros) == 1, "M1_WrA1208EEP result")
peer.join(10)
check(bytes(peer.got) == b"\x20" + packet + b"\x06", "M1_WrA1208EEP bytes: " + peer.got.hex())

# The T5557 encoder must echo its command as the status: a status of 1 is refused with -2.
peer = Peer(master, [(4, sframe([0x01, 0x02, 0x10]))])
peer.start()
version = (ctypes.c_uint8 * 3)()
check(lib.T57_GetRdVer(version) == -2, "T57_GetRdVer with status 1")
peer.join(10)
lib.ClosePort()
print("ok")
