#!/usr/bin/env python3
"""Makes the sample's sounds from nothing but arithmetic: music.ogg, a four-bar tune that loops without
a seam (every note's tail that runs past the end is laid over the beginning), and click.wav, the short
sound of a click. Needs oggenc (vorbis-tools) for the Ogg file.
Usage: python3 make_sounds.py [FOLDER]   (default: the folder of this script)"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 22050


def note_hz(name):
    """'A4' -> 440.0; sharps as 'C#4'."""
    steps = {'C': -9, 'D': -7, 'E': -5, 'F': -4, 'G': -2, 'A': 0, 'B': 2}
    semis = steps[name[0]] + (1 if name[1] == '#' else 0)
    octave = int(name[-1])
    return 440.0 * 2 ** ((semis + 12 * (octave - 4)) / 12)


def add_voice(buf, start, length, hz, gain, attack, decay, partials, wrap):
    """Adds one note: partials are (multiple, weight); the envelope rises over attack seconds and then
    falls exponentially with the time constant decay."""
    n0 = int(start * RATE)
    count = int(length * RATE)
    size = len(buf)
    for i in range(count):
        t = i / RATE
        env = (t / attack if t < attack else math.exp(-(t - attack) / decay)) * gain
        if env < 1e-4 and t > attack:
            break
        s = 0.0
        for mult, weight in partials:
            s += weight * math.sin(2 * math.pi * hz * mult * t)
        j = n0 + i
        if j >= size:
            if not wrap:
                break
            j %= size
        buf[j] += s * env


def write_wave(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.7 * 32767 / peak
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b''.join(struct.pack('<h', int(round(s * scale))) for s in samples))


def music():
    beat = 60 / 92
    bars = [  # chord tones (low to high) and the bass note of each bar
        (['C4', 'E4', 'G4', 'C5'], 'C3'),
        (['A3', 'C4', 'E4', 'A4'], 'A2'),
        (['F3', 'A3', 'C4', 'F4'], 'F2'),
        (['G3', 'B3', 'D4', 'G4'], 'G2'),
    ]
    length = len(bars) * 4 * beat
    buf = [0.0] * int(length * RATE)
    bell = [(1, 1.0), (2, 0.35), (3, 0.12), (4.2, 0.05)]
    pad = [(1, 1.0), (1.003, 0.8), (2, 0.25)]
    pattern = [0, 1, 2, 3, 2, 1, 2, 3]  # eighth notes over the chord
    melody = ['E5', 'D5', 'C5', 'E5', 'C5', 'B4', 'A4', 'C5', 'A4', 'G4', 'F4', 'A4', 'B4', 'D5', 'G5', 'D5']
    for b, (chord, bass) in enumerate(bars):
        t0 = b * 4 * beat
        for tone in chord[:3]:
            add_voice(buf, t0, 4 * beat + 1.5, note_hz(tone), 0.10, 0.6, 1.6, pad, True)
        add_voice(buf, t0, 4 * beat + 1.0, note_hz(bass), 0.30, 0.02, 1.2, [(1, 1.0), (2, 0.3)], True)
        for k, idx in enumerate(pattern):
            add_voice(buf, t0 + k * beat / 2, 1.2, note_hz(chord[idx]) * 2, 0.09, 0.005, 0.35, bell, True)
        for k in range(4):
            add_voice(buf, t0 + k * beat, 2.0, note_hz(melody[b * 4 + k]), 0.20, 0.01, 0.7, bell, True)
    return buf


def click():
    n = int(0.09 * RATE)
    random.seed(7)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        hz = 1500 * math.exp(-t * 18) + 500
        phase += 2 * math.pi * hz / RATE
        env = min(1.0, t / 0.002) * math.exp(-t / 0.022)
        out.append(env * (math.sin(phase) + 0.15 * (random.random() * 2 - 1)))
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write_wave(os.path.join(folder, 'click.wav'), click())
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, 'music.wav')
        write_wave(raw, music())
        subprocess.run(['oggenc', '--quiet', '-q', '1', '-o', os.path.join(folder, 'music.ogg'), raw], check=True)


main()
