"""Cuts a standard MIDI file after a number of seconds of its tempo map (through midicsv and csvmidi):
events from there on are left out except note ends, so notes already sounding still end; each track
ends at its last event.

midi_excerpt.py SOURCE SECONDS TARGET
"""
import subprocess
import sys


def main():
    source, seconds, target = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    lines = subprocess.run(["midicsv", source], check=True, stdout=subprocess.PIPE).stdout.decode("latin-1").splitlines()
    rows = [(line, [f.strip() for f in line.split(",", 5)]) for line in lines]
    division = next(int(f[5]) for _, f in rows if f[2] == "Header")
    tempos = sorted((int(f[1]), int(f[3])) for _, f in rows if f[2] == "Tempo")
    # the tick the given time falls on
    tick, at, tempo, limit = 0, 0.0, 500000, None
    for t, value in tempos + [(1 << 62, 0)]:
        step = (t - tick) * tempo / 1e6 / division
        if at + step >= seconds:
            limit = tick + int((seconds - at) * 1e6 * division / tempo)
            break
        at, tick, tempo = at + step, t, value
    out, last, sounding = [], {}, set()
    for line, f in rows:
        track, when, kind = f[0], int(f[1]), f[2]
        if kind == "End_track":
            out.append("%s, %d, End_track" % (track, last.get(track, 0)))
            continue
        if kind in ("Note_on_c", "Note_off_c"):
            channel, note, velocity = (int(v) for v in f[3:5] + f[5].split(",")[:1])
            key = (track, channel, note)
            if kind == "Note_on_c" and velocity > 0:
                if when >= limit:
                    continue
                sounding.add(key)
            elif key in sounding:
                sounding.discard(key)
            else:
                continue
        elif when >= limit and kind not in ("Header", "End_of_file"):
            continue
        if kind not in ("Header", "End_of_file"):
            last[track] = max(last.get(track, 0), when)
        out.append(line)
    subprocess.run(["csvmidi", "-", target], check=True, input="\n".join(out).encode("latin-1") + b"\n")


main()
