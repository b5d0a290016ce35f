#!/usr/bin/env python3
"""Writes the seeds of the PMS record fuzzer into corpus/ (run it again when the script format of
PmsFuzz.cpp changes):

- the key records of the interface's examples as bare text (*.txt), for the parser;
- sessions written in the fuzzer's script of steps (*.bin): the start, key records and answers,
  the liveness probe, a reconnect, the shutdown; a stream cut into small pieces with noise and a
  lost ETX; records over the length limit.
"""
import os

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')

KR = b'KR|WS3|KC1|RN2781|KTN|KO1 2 1|GA991229|GD000102|DT12:00|G#11122|GNSmith|'
KD = b'KD|WS9|KC3|RN2781|G#12345|'
KM = b'KM|WS3|KC1|RN2781|GA991229|GD000104|DT11:00|G#11122|'
KZ = b'KZ|WS3|KC1|DA240501|TI120000|'
LS = b'LS|DA240501|TI120000|'
LA = b'LA|DA240501|TI120000|'
LE = b'LE|DA240501|TI120000|'


def frame(body):
    return b'\x02' + body + b'\x03'


# The steps of the script; see LLVMFuzzerTestOneInput.
def feed(data, step=0):
    out = b''
    while data:
        piece, data = data[:256], data[256:]
        out += bytes([step, len(piece) - 1]) + piece
    return out


def repeat(byte, count):
    return bytes([3, (count - 1) // 17, byte])


def pause(seconds):
    return bytes([4, seconds // 2])


def answer(text=b''):
    return bytes([5, len(text)]) + text


def reconnect():
    return bytes([6, 0])


def shutdown():
    return bytes([6, 1])


def short_pause():
    return bytes([7, 10])


def main():
    seeds = {
        'kr.txt': KR,
        'kd.txt': KD,
        'km.txt': KM,
        'kz.txt': KZ,
        'session.bin': feed(frame(LS)) + feed(frame(LA)) + feed(frame(KR)) + answer(b'Smith') + short_pause() +
        feed(frame(KD)) + answer() + feed(frame(KM)) + pause(300) + pause(40) + reconnect() + answer() + pause(4) +
        feed(frame(LA)) + feed(frame(KZ)) + shutdown() + feed(frame(LE)),
        'split.bin': b''.join(
            feed(piece, 1) for piece in (lambda s: [s[i:i + 7] for i in range(0, len(s), 7)])(
                frame(LS) + b'noise' + frame(LA) + frame(KR) + frame(KD)[:-1] + frame(KM) + frame(LS) + frame(LA) +
                frame(LE))),
        'toolong.bin': feed(frame(LS)) + feed(frame(LA)) + feed(b'\x02KR|WS3|KC1|G#11122|GN') + repeat(ord('x'), 4200) +
        feed(b'|\x03') + feed(frame(LA)) + feed(b'\x02KM|KC1|WS3|RN') + repeat(ord('7'), 4100) + feed(frame(LA)) +
        answer(),
    }
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
