"""Checks of the raw audio SDL's disk driver wrote (16-bit stereo, little-endian) against a wave file
(a .ogg or .oga file is decoded by oggdec first).

wave_disk_check.py DISK GAMEFOLDER CHECK ARGS...
  once FILE             the data bytes of FILE appear once, contiguous and frame-aligned, zeros around
  gain FILE G           the data of FILE appears once scaled by G (within 2 LSB), zeros around
  loop FILE S L         FILE's frames 0..S+L, then S..S+L again and again (the run may end anywhere)
  equal                 left and right are equal in every frame, and something was played
  nonzero               something other than silence was played
  fluid FILE [RATE]     a MIDI file as FluidSynth's own renderer plays it with the same SoundFont: the
                        50 ms loudness envelopes, aligned, correlate at 0.95 or better and the sounding
                        parts are as long within 100 ms (the audio must keep the MIDI clock's time, so
                        the tests render it on their own clock rather than through a real-time device)
"""
import struct
import subprocess
import sys
import tempfile
import wave


def frames_of(path):
    if path.endswith((".ogg", ".oga")):
        return subprocess.run(["oggdec", "-Q", "-R", "-o", "-", path], check=True, stdout=subprocess.PIPE).stdout
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 2, path
        return w.readframes(w.getnframes())


def samples(data):
    return struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])


def first_nonzero_frame(disk):
    for i in range(0, len(disk) - 3, 4):
        if disk[i:i + 4] != b"\0\0\0\0":
            return i
    return -1


def zeros_except(disk, start, length):
    return disk[:start].count(0) == start and disk[start + length:].count(0) == len(disk) - start - length


SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"


def envelope(data, rate):
    """RMS of each 50 ms of 16-bit stereo audio (both channels), from its first sound to its last."""
    window = rate // 20 * 2
    v = samples(data)
    loud = [i for i, x in enumerate(v) if x > 64 or x < -64]
    if not loud:
        return []
    v = v[loud[0] // 2 * 2:loud[-1] + 1]
    return [(sum(x * x for x in v[i:i + window]) / window) ** 0.5 for i in range(0, len(v) - window + 1, window)]


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    return sab / (saa * sbb) ** 0.5 if saa and sbb else 0


def fluid(disk, midi, rate):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["fluidsynth", "-ni", "-o", "synth.dynamic-sample-loading=1", "-F", tmp + "/ref.raw", "-T", "raw", "-O", "s16", "-r", str(rate), SOUNDFONT,
                        midi], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ref = open(tmp + "/ref.raw", "rb").read()
    ours, theirs = envelope(disk, rate), envelope(ref, rate)
    # both start at their first sound; a window either way for where in a window each one began
    best = max(correlation(ours[shift:], theirs) if shift >= 0 else correlation(ours, theirs[-shift:])
               for shift in (-1, 0, 1))
    length = abs(len(ours) - len(theirs)) * 50
    ok = best >= 0.95 and length <= 100
    if not ok or "-v" in sys.argv:
        print("fluid: correlation %.3f, lengths %d and %d windows" % (best, len(ours), len(theirs)))
    return ok


def main():
    disk = open(sys.argv[1], "rb").read()
    folder, check, args = sys.argv[2], sys.argv[3], sys.argv[4:]
    if check == "once":
        data = frames_of(folder + "/" + args[0])
        at = disk.find(data)
        ok = at >= 0 and at % 4 == 0 and disk.find(data, at + 1) < 0 and zeros_except(disk, at, len(data))
        if not ok:
            print("once: found at", at, "disk bytes", len(disk), "first sound at", first_nonzero_frame(disk))
        return ok
    if check == "gain":
        data = samples(frames_of(folder + "/" + args[0]))
        g = float(args[1])
        got = samples(disk)
        # align on the loudest sample, trying the frames around it
        p = max(range(len(data)), key=lambda i: abs(data[i])) // 2 * 2
        q = max(range(len(got)), key=lambda i: abs(got[i])) // 2 * 2
        for at in range(q - p - 40, q - p + 42, 2):
            if at < 0 or at + len(data) > len(got):
                continue
            part = got[at:at + len(data)]
            if all(abs(a - b * g) <= 2 for a, b in zip(part, data)):
                rest = got[:at] + got[at + len(data):]
                if all(abs(v) <= 2 for v in rest):
                    return True
        print("gain: no alignment matches; peaks", p, q)
        return False
    if check == "loop":
        data = frames_of(folder + "/" + args[0])
        s, l = int(args[1]) * 4, int(args[2]) * 4
        head = data[: s + l]
        at = disk.find(head)
        if at < 0 or at % 4:
            print("loop: head not found")
            return False
        body = data[s:s + l]
        pos, rounds = at + len(head), 0
        while pos + len(body) <= len(disk) and disk[pos:pos + len(body)] == body:
            pos += len(body)
            rounds += 1
        tail = disk[pos:]
        ok = rounds >= 1 and (body.startswith(tail.rstrip(b"\0")) or tail.count(0) == len(tail))
        if not ok:
            print("loop: rounds", rounds, "tail", len(tail))
        return ok
    if check == "equal":
        v = samples(disk)
        return any(v) and all(v[i] == v[i + 1] for i in range(0, len(v) - 1, 2))
    if check == "fluid":
        return fluid(disk, folder + "/" + args[0], int(args[1]) if len(args) > 1 else 44100)
    if check == "nonzero":
        return disk.count(0) != len(disk)
    print("unknown check", check)
    return False


sys.exit(0 if main() else 1)
