#!/usr/bin/env python3
"""A model of the loop manager's cross-fade arithmetic. Prints one case a line:
bytes isfloat channels startpercent endpercent frames from-hex to-hex expected-hex."""
import random
import struct

ONE = 1 << 32


def tdiv(a, b):
    """Division truncating toward zero, as 64-bit integer division does."""
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def mix_int(frm, to, bits, start, end, frames, channels):
    w = tdiv(start * ONE, 100)
    step = tdiv(tdiv((end - start) * ONE, 100), frames)
    out = []
    for i in range(frames):
        for c in range(channels):
            a, b = frm[i * channels + c], to[i * channels + c]
            v = ((b * w) >> 32) + ((a * (ONE - w)) >> 32)
            v &= (1 << bits) - 1
            out.append(v - (1 << bits) if v >> (bits - 1) else v)
        w += step
    return out


def mix_float(frm, to, start, end, frames, channels):
    w = f32(start * 0.01)
    step = f32((end - start) * 0.01 / frames)
    out = []
    for i in range(frames):
        for c in range(channels):
            a, b = frm[i * channels + c], to[i * channels + c]
            out.append(f32(a + f32(w * f32(b - a))))
        w = f32(w + step)
    return out


def pack(values, nbytes, isfloat):
    if isfloat:
        return b"".join(struct.pack("<f", v) for v in values)
    return b"".join((v & ((1 << (8 * nbytes)) - 1)).to_bytes(nbytes, "little") for v in values)


def main():
    rnd = random.Random(36)
    spans = [(0, 50), (50, 100), (0, 100), (100, 0), (25, 75)]
    for nbytes, isfloat in ((2, False), (3, False), (4, False), (4, True)):
        bits = 8 * nbytes
        lo, hi = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
        for channels in (1, 2):
            for start, end in spans:
                for frames in (1, 3, 7, 64):
                    n = frames * channels
                    if isfloat:
                        frm = [f32(rnd.uniform(-2, 2)) for _ in range(n)]
                        to = [f32(rnd.uniform(-2, 2)) for _ in range(n)]
                        want = mix_float(frm, to, start, end, frames, channels)
                    else:
                        extremes = [lo, hi, 0, -1]
                        frm = [rnd.choice(extremes) if rnd.random() < 0.3 else rnd.randint(lo, hi) for _ in range(n)]
                        to = [rnd.choice(extremes) if rnd.random() < 0.3 else rnd.randint(lo, hi) for _ in range(n)]
                        want = mix_int(frm, to, bits, start, end, frames, channels)
                    print(nbytes, int(isfloat), channels, start, end, frames, pack(frm, nbytes, isfloat).hex(),
                          pack(to, nbytes, isfloat).hex(), pack(want, nbytes, isfloat).hex())


if __name__ == "__main__":
    main()
