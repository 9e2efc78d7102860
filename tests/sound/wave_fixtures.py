#!/usr/bin/env python3
"""Writes the RIFF/WAVE files the sound tests read, each header byte as written here, into the folder
given as the first argument. Samples are ramps (frame index) so that positions can be checked."""
import struct
import sys
from pathlib import Path

PCM_GUID = bytes.fromhex("0100000000001000800000aa00389b71")
FLOAT_GUID = bytes.fromhex("0300000000001000800000aa00389b71")


def chunk(cid, payload, pad=True, size=None):
    out = cid + struct.pack("<I", len(payload) if size is None else size) + payload
    if pad and len(payload) % 2:
        out += b"\0"
    return out


def fmt(tag, channels, rate, bits, align=None, ext=None):
    bytes_per = bits // 8 if bits % 8 == 0 else 0
    if align is None:
        align = bytes_per * channels
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    if ext is not None:
        body += ext
    return body


def extensible(valid, mask, guid, size=22):
    return struct.pack("<HHI", size, valid, mask) + guid


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ramp16(frames, channels=1):
    return b"".join(struct.pack("<h", (i % 32768)) * channels for i in range(frames))


def pattern(n):
    return bytes((i * 7 + 3) & 0xFF for i in range(n))


def files():
    ramp = ramp16(100, 2)
    yield "pcm8_mono.wav", riff(chunk(b"fmt ", fmt(1, 1, 8000, 8)), chunk(b"data", pattern(100)))
    yield "pcm16_stereo_other_chunk.wav", riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"LIST", b"abcd"),
                                              chunk(b"data", ramp))
    yield "pcm24.wav", riff(chunk(b"fmt ", fmt(1, 2, 48000, 24)), chunk(b"data", pattern(60)))
    yield "pcm32.wav", riff(chunk(b"fmt ", fmt(1, 1, 22050, 32)), chunk(b"data", pattern(40)))
    yield "float32.wav", riff(chunk(b"fmt ", fmt(3, 2, 44100, 32, ext=b"\0\0")), chunk(b"data", pattern(80)))
    yield "ext24in32.wav", riff(chunk(b"fmt ", fmt(0xFFFE, 2, 44100, 32, ext=extensible(24, 3, PCM_GUID))),
                                chunk(b"data", pattern(80)))
    yield "extfloat.wav", riff(chunk(b"fmt ", fmt(0xFFFE, 1, 44100, 32, ext=extensible(32, 4, FLOAT_GUID))),
                               chunk(b"data", pattern(40)))
    yield "float64.wav", riff(chunk(b"fmt ", fmt(3, 1, 44100, 64)), chunk(b"data", pattern(64)))
    yield "pcm12.wav", riff(chunk(b"fmt ", fmt(1, 1, 44100, 12, align=2)), chunk(b"data", pattern(20)))
    yield "pcm4.wav", riff(chunk(b"fmt ", fmt(1, 1, 44100, 4, align=1)), chunk(b"data", pattern(20)))
    yield "pcm40.wav", riff(chunk(b"fmt ", fmt(1, 1, 44100, 40)), chunk(b"data", pattern(20)))
    yield "bad_align.wav", riff(chunk(b"fmt ", fmt(1, 2, 44100, 16, align=2)), chunk(b"data", ramp))
    yield "ext_size0.wav", riff(chunk(b"fmt ", fmt(0xFFFE, 2, 44100, 32, ext=extensible(24, 3, PCM_GUID, size=0))),
                                chunk(b"data", pattern(80)))
    yield "ext_unknown.wav", riff(chunk(b"fmt ", fmt(0xFFFE, 2, 44100, 16, ext=extensible(16, 3, b"\x02" + PCM_GUID[1:]))),
                                  chunk(b"data", ramp))
    yield "tag2.wav", riff(chunk(b"fmt ", fmt(2, 2, 44100, 16)), chunk(b"data", ramp))
    yield "zero_channels.wav", riff(chunk(b"fmt ", fmt(1, 0, 44100, 16)), chunk(b"data", ramp))
    yield "zero_rate.wav", riff(chunk(b"fmt ", fmt(1, 2, 0, 16, align=4)), chunk(b"data", ramp))
    yield "data_too_long.wav", riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"data", ramp, size=1000))
    yield "data_shorter.wav", riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"data", ramp, size=40))
    yield "no_data.wav", riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"LIST", b"abcd"))
    yield "not_riff.wav", b"RIFX" + riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"data", ramp))[4:]
    yield "not_wave.wav", riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"data", ramp))[:8] + b"AVI " + \
        riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"data", ramp))[12:]
    whole = riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"data", ramp))
    yield "cut_in_tag.wav", whole[:12 + 8 + 1]
    yield "cut_in_rate.wav", whole[:12 + 8 + 6]
    yield "odd_chunk_padded.wav", riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"junk", b"xyz"),
                                       chunk(b"data", ramp))
    yield "odd_chunk_unpadded.wav", riff(chunk(b"fmt ", fmt(1, 2, 44100, 16)), chunk(b"junk", b"xyz", pad=False),
                                         chunk(b"data", ramp))
    yield "odd_fmt_padded.wav", riff(chunk(b"fmt ", fmt(1, 2, 44100, 16, ext=b"\0\0\0")), chunk(b"data", ramp))
    yield "UPPER.WAV", whole
    yield "lower.wave", whole
    yield "noextension", whole
    # 16-bit mono ramp at 44100 Hz: sample = frame index
    yield "ramp.wav", riff(chunk(b"fmt ", fmt(1, 1, 44100, 16)), chunk(b"data", ramp16(20000)))
    yield "empty.wav", riff(chunk(b"fmt ", fmt(1, 1, 44100, 16)), chunk(b"data", b""))
    yield "ramp1300.wav", riff(chunk(b"fmt ", fmt(1, 1, 44100, 16)), chunk(b"data", ramp16(1300)))


def insert_odd_chunk(source, dest):
    """Copies a RIFF/WAVE file with a padded chunk of odd size inserted before its "data" chunk."""
    data = Path(source).read_bytes()
    at = 12
    while data[at:at + 4] != b"data":
        at += 8 + struct.unpack("<I", data[at + 4:at + 8])[0]
        at += at % 2
    body = data[12:at] + chunk(b"odd ", b"12345") + data[at:]
    Path(dest).write_bytes(b"RIFF" + struct.pack("<I", len(body) + 4) + b"WAVE" + body)


def main():
    if sys.argv[1] == "--odd-chunk":
        insert_odd_chunk(sys.argv[2], sys.argv[3])
        return
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in files():
        (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
