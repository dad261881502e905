#!/usr/bin/env python3
"""Synthesises the game's music loop and sound effects into assets/sounds/ (WAV, 22050 Hz, mono, 16 bit).

Everything is made here from sine, triangle, square and noise voices with simple envelopes and a
one-pole filter, so the sounds are the project's own. Run: python3 scripts/make_sounds.py
"""

import math
import os
import random
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "sounds")
WRITTEN = []


def note(n):
    """Frequency of a note name like 'C4', 'F#5', 'Bb3'."""
    names = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
    semi = names[n[0]]
    rest = n[1:]
    if rest and rest[0] in "#b":
        semi += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    octave = int(rest)
    return 440.0 * 2 ** ((semi + 12 * (octave + 1) - 69) / 12.0)


def buf(seconds):
    return [0.0] * int(seconds * RATE)


def env(t, dur, a=0.005, d=0.0, s=1.0, r=0.05):
    """ADSR value at time t of a voice lasting dur seconds (release inside dur)."""
    if t < 0 or t > dur:
        return 0.0
    if t < a:
        return t / a
    if d > 0 and t < a + d:
        return 1.0 - (1.0 - s) * (t - a) / d
    if t > dur - r:
        return s * max(0.0, (dur - t) / r)
    return s


def osc(kind, phase):
    x = phase % 1.0
    if kind == "sine":
        return math.sin(2 * math.pi * x)
    if kind == "tri":
        return 4 * abs(x - 0.5) - 1
    if kind == "square":
        return 0.6 if x < 0.5 else -0.6
    if kind == "saw":
        return 2 * x - 1
    raise ValueError(kind)


def tone(out, start, dur, freq, vol=0.5, kind="sine", a=0.005, d=0.0, s=1.0, r=0.05, decay=None,
         glide=None, vibrato=0.0, harmonics=None, wrap=False):
    """Adds one voice. freq may glide to `glide` Hz; decay (seconds) makes a plucked shape."""
    n = int(dur * RATE)
    i0 = int(start * RATE)
    phase = 0.0
    L = len(out)
    for i in range(n):
        t = i / RATE
        fr = freq if glide is None else freq * (glide / freq) ** (t / dur)
        if vibrato:
            fr *= 1 + vibrato * math.sin(2 * math.pi * 5.5 * t)
        phase += fr / RATE
        v = osc(kind, phase)
        if harmonics:
            for h, hv in harmonics:
                v += hv * math.sin(2 * math.pi * phase * h)
        e = env(t, dur, a, d, s, r)
        if decay:
            e *= math.exp(-t / decay)
        j = i0 + i
        if wrap:
            j %= L
        elif j >= L:
            break
        out[j] += vol * e * v


def noise(out, start, dur, vol=0.5, a=0.002, r=0.05, decay=None, lp=1.0, hp=0.0, sweep=None, seed=1):
    """Filtered noise burst. lp/hp are one-pole coefficients (0..1); sweep=(lp0, lp1) moves the low-pass."""
    rnd = random.Random(seed)
    n = int(dur * RATE)
    i0 = int(start * RATE)
    y = 0.0
    prev_in = prev_out = 0.0
    for i in range(n):
        t = i / RATE
        x = rnd.uniform(-1, 1)
        k = lp if sweep is None else sweep[0] + (sweep[1] - sweep[0]) * (t / dur)
        y += k * (x - y)
        v = y
        if hp > 0:
            o = hp * (prev_out + v - prev_in)
            prev_in, prev_out = v, o
            v = o
        e = env(t, dur, a, 0, 1, r)
        if decay:
            e *= math.exp(-t / decay)
        j = i0 + i
        if j >= len(out):
            break
        out[j] += vol * e * v


def lowpass(data, k):
    y = 0.0
    res = []
    for x in data:
        y += k * (x - y)
        res.append(y)
    return res


def save(name, data, peak=0.8, loop=False):
    if not loop:
        # a short fade so that no effect ends on a click
        n = min(len(data), int(0.008 * RATE))
        for i in range(n):
            data[len(data) - 1 - i] *= i / n
    m = max(1e-9, max(abs(v) for v in data))
    scale = peak / m
    os.makedirs(OUT, exist_ok=True)
    p = os.path.join(OUT, name + ".wav")
    with wave.open(p, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, v * scale)) * 32767)) for v in data))
    WRITTEN.append((name, len(data) / RATE))


# ---------------------------------------------------------------------------------------------
# Background music: an 8-bar loop, soft marimba melody over a pad, bass and shaker
# ---------------------------------------------------------------------------------------------
def music():
    bpm = 96.0
    beat = 60.0 / bpm
    bars = 8
    out = buf(bars * 4 * beat)
    chords = [("C3", ["C4", "E4", "G4"]), ("A2", ["A3", "C4", "E4"]), ("F2", ["F3", "A3", "C4"]),
              ("G2", ["G3", "B3", "D4"]), ("C3", ["C4", "E4", "G4"]), ("A2", ["A3", "C4", "E4"]),
              ("F2", ["F3", "A3", "C4"]), ("G2", ["G3", "B3", "D4", "F4"])]
    for b, (bass, pad) in enumerate(chords):
        t0 = b * 4 * beat
        for n in pad:
            tone(out, t0, 4 * beat, note(n), 0.05, "tri", a=0.4, r=0.6, vibrato=0.002, wrap=True)
            tone(out, t0, 4 * beat, note(n) * 1.003, 0.03, "sine", a=0.5, r=0.6, wrap=True)
        for k, off in enumerate((0, 1.5, 2, 3.5)):
            tone(out, t0 + off * beat, beat * 0.9, note(bass) * (2 if k == 3 else 1), 0.16, "tri", a=0.01, r=0.1,
                 decay=0.5, wrap=True)
        for e in range(8):
            tt = t0 + e * beat / 2
            noise(out, tt, 0.06, 0.05 if e % 2 else 0.025, a=0.001, r=0.03, decay=0.02, lp=0.9, hp=0.9, seed=b * 8 + e)
        # soft kick on beats 1 and 3
        for off in (0, 2):
            tone(out, t0 + off * beat, 0.18, 110, 0.22, "sine", a=0.002, r=0.05, decay=0.06, glide=45)
    # melody: (bar, beat offset, note, length in beats)
    mel = [
        (0, 0, "E5", 1), (0, 1, "G5", 0.5), (0, 1.5, "C6", 1), (0, 3, "G5", 1),
        (1, 0, "A5", 1.5), (1, 1.5, "G5", 0.5), (1, 2, "E5", 1), (1, 3, "C5", 1),
        (2, 0, "F5", 1), (2, 1, "A5", 1), (2, 2, "C6", 1), (2, 3, "A5", 0.5), (2, 3.5, "G5", 0.5),
        (3, 0, "G5", 1.5), (3, 1.5, "D5", 0.5), (3, 2, "B4", 1), (3, 3, "D5", 1),
        (4, 0, "E5", 0.5), (4, 0.5, "G5", 0.5), (4, 1, "C6", 1), (4, 2, "D6", 0.5), (4, 2.5, "C6", 0.5), (4, 3, "G5", 1),
        (5, 0, "A5", 1), (5, 1, "C6", 1), (5, 2, "E6", 1.5), (5, 3.5, "D6", 0.5),
        (6, 0, "C6", 1), (6, 1, "A5", 1), (6, 2, "F5", 1), (6, 3, "A5", 1),
        (7, 0, "G5", 1), (7, 1, "F5", 0.5), (7, 1.5, "E5", 0.5), (7, 2, "D5", 1), (7, 3, "G4", 1),
    ]
    for bar, off, n, ln in mel:
        t = (bar * 4 + off) * beat
        tone(out, t, ln * beat + 0.3, note(n), 0.2, "sine", a=0.003, r=0.1, decay=0.35,
             harmonics=[(4.0, 0.25), (10.0, 0.05)], wrap=True)
        # a quiet echo half a beat later
        tone(out, t + beat * 0.75, ln * beat + 0.3, note(n), 0.06, "sine", a=0.003, r=0.1, decay=0.3, wrap=True)
    # filter two copies and keep the second, so the filter's state matches across the loop point
    smooth = lowpass(out + out, 0.6)[len(out):]
    save("bgm_loop", smooth, 0.55, loop=True)


# ---------------------------------------------------------------------------------------------
# Effects
# ---------------------------------------------------------------------------------------------
def effects():
    # tap hits, one clip per hit in turn
    for i, (f0, seed) in enumerate([(220, 3), (190, 4), (250, 5)]):
        o = buf(0.18)
        tone(o, 0, 0.16, f0, 0.7, "sine", a=0.001, r=0.04, decay=0.05, glide=70)
        noise(o, 0, 0.09, 0.6, a=0.001, r=0.03, decay=0.025, lp=0.5, seed=seed)
        noise(o, 0, 0.04, 0.3, a=0.0005, r=0.02, lp=0.95, hp=0.8, seed=seed + 10)
        save("tap_hit_%d" % i, o)

    o = buf(0.45)
    tone(o, 0, 0.2, 260, 0.7, "sine", a=0.001, r=0.05, decay=0.06, glide=60)
    noise(o, 0, 0.14, 0.7, a=0.001, r=0.05, decay=0.04, lp=0.6, seed=9)
    for fr, v in [(1568, 0.25), (2350, 0.18), (3136, 0.12), (4186, 0.08)]:
        tone(o, 0.02, 0.42, fr, v, "sine", a=0.002, r=0.1, decay=0.13)
    save("crit_hit", o)

    o = buf(0.18)
    noise(o, 0, 0.16, 0.7, a=0.002, r=0.06, sweep=(0.05, 0.7), hp=0.7, seed=21)
    save("slash", o, 0.6)

    o = buf(0.2)
    tone(o, 0, 0.16, 300, 0.6, "sine", a=0.002, r=0.05, decay=0.06, glide=900)
    noise(o, 0, 0.05, 0.2, a=0.001, r=0.02, lp=0.4, seed=22)
    save("fruit_appear", o, 0.6)

    rnd = random.Random(5)
    o = buf(0.6)
    for k in range(7):
        t = k * 0.055 + rnd.random() * 0.02
        fr = 1500 + rnd.random() * 1300
        tone(o, t, 0.16, fr, 0.35, "sine", a=0.001, r=0.05, decay=0.05, harmonics=[(2.76, 0.3)])
    save("coin_spill", o, 0.7)

    o = buf(0.32)
    tone(o, 0, 0.1, note("E6"), 0.5, "square", a=0.001, r=0.03, decay=0.06)
    tone(o, 0.07, 0.24, note("B6"), 0.5, "square", a=0.001, r=0.08, decay=0.09)
    save("coin_collect", lowpass(o, 0.5), 0.6)

    o = buf(1.4)
    for n in ("C3", "Eb3", "G2"):
        tone(o, 0, 1.3, note(n), 0.3, "saw", a=0.25, r=0.4, vibrato=0.004)
    tone(o, 0, 1.2, 55, 0.5, "sine", a=0.1, r=0.4, glide=40)
    noise(o, 0, 1.2, 0.25, a=0.3, r=0.4, lp=0.04, seed=31)
    tone(o, 0.9, 0.4, note("C2"), 0.6, "sine", a=0.002, r=0.1, decay=0.15)
    save("boss_appear", lowpass(o, 0.25), 0.8)

    o = buf(1.3)
    for k, n in enumerate(["C5", "E5", "G5"]):
        tone(o, k * 0.12, 0.2, note(n), 0.35, "square", a=0.003, r=0.05)
    for n in ("C5", "E5", "G5", "C6"):
        tone(o, 0.38, 0.85, note(n), 0.22, "square", a=0.01, r=0.35, vibrato=0.004)
    for k in range(6):
        tone(o, 0.4 + k * 0.09, 0.3, note("C7") * (1 + 0.12 * k), 0.08, "sine", a=0.002, r=0.1, decay=0.1)
    save("boss_win", lowpass(o, 0.45), 0.75)

    o = buf(1.65)
    for k, (n, ln) in enumerate([("G4", 0.3), ("F#4", 0.3), ("F4", 0.3)]):
        tone(o, k * 0.32, ln, note(n), 0.4, "saw", a=0.02, r=0.08)
    tone(o, 0.96, 0.55, note("E4"), 0.4, "saw", a=0.02, r=0.2, vibrato=0.02, glide=note("D4"))
    save("boss_lose", lowpass(o, 0.2), 0.75)

    o = buf(0.8)
    for k, n in enumerate(["C5", "E5", "G5", "C6", "E6", "G6"]):
        tone(o, k * 0.06, 0.35, note(n), 0.3, "tri", a=0.002, r=0.1, decay=0.15)
    tone(o, 0, 0.6, 400, 0.15, "sine", a=0.05, r=0.2, glide=1600)
    save("level_up", o, 0.75)

    o = buf(0.07)
    tone(o, 0, 0.05, 1100, 0.6, "sine", a=0.0005, r=0.02, decay=0.012, glide=600)
    noise(o, 0, 0.02, 0.2, a=0.0005, r=0.01, lp=0.8, hp=0.6, seed=41)
    save("button_click", o, 0.6)

    o = buf(0.4)
    for t in (0, 0.18):
        tone(o, t, 0.14, 160, 0.5, "square", a=0.003, r=0.03)
        tone(o, t, 0.14, 166, 0.4, "square", a=0.003, r=0.03)
    save("need_more", lowpass(o, 0.35), 0.6)

    o = buf(0.95)
    noise(o, 0, 0.5, 0.6, a=0.05, r=0.2, sweep=(0.02, 0.5), seed=51)
    for k in range(8):
        tone(o, 0.15 + k * 0.05, 0.35, note("A5") * 2 ** (k * 2 / 12.0), 0.12, "sine", a=0.002, r=0.1, decay=0.12)
    save("skill_use", o, 0.7)

    o = buf(1.0)
    rnd = random.Random(7)
    y = 0.0
    for i in range(len(o)):
        t = i / RATE
        y += 0.35 * (rnd.uniform(-1, 1) - y)
        flap = 0.5 + 0.5 * math.sin(2 * math.pi * 14 * t)
        o[i] += 0.35 * y * flap * env(t, 1.0, 0.1, 0, 1, 0.3)
    for k in range(5):
        tone(o, 0.1 + k * 0.17, 0.25, note("E6") * (1.0 + 0.06 * (k % 3)), 0.12, "sine", a=0.002, r=0.1, decay=0.08)
    save("elf_fly", o, 0.6)

    o = buf(0.75)
    tone(o, 0, 0.1, 180, 0.6, "sine", a=0.001, r=0.03, decay=0.03, glide=90)
    noise(o, 0, 0.08, 0.4, a=0.001, r=0.03, lp=0.3, seed=61)
    for k, n in enumerate(["G5", "C6", "E6", "G6"]):
        tone(o, 0.08 + k * 0.07, 0.4, note(n), 0.25, "sine", a=0.002, r=0.1, decay=0.14, harmonics=[(3.0, 0.15)])
    save("box_open", o, 0.7)

    o = buf(0.4)
    for t in (0, 0.14):
        tone(o, t, 0.12, 900, 0.4, "sine", a=0.0005, r=0.03, decay=0.03, harmonics=[(2.4, 0.4), (3.9, 0.2)])
        noise(o, t, 0.05, 0.3, a=0.0005, r=0.02, lp=0.7, seed=int(t * 100) + 70)
    save("build_up", o, 0.6)


def more_effects():
    o = buf(0.7)
    for k, n in enumerate(["C5", "G5", "E6"]):
        tone(o, k * 0.09, 0.5, note(n), 0.3, "sine", a=0.003, r=0.15, decay=0.2, harmonics=[(2.0, 0.2), (3.0, 0.1)])
    noise(o, 0, 0.3, 0.15, a=0.05, r=0.15, sweep=(0.05, 0.3), seed=81)
    save("village_open", o, 0.6)

    o = buf(0.16)
    tone(o, 0, 0.12, 520, 0.6, "sine", a=0.0005, r=0.03, decay=0.025, harmonics=[(2.7, 0.3)])
    noise(o, 0, 0.03, 0.25, a=0.0005, r=0.01, lp=0.5, seed=82)
    save("build_select", o, 0.6)

    o = buf(0.25)
    tone(o, 0, 0.22, 900, 0.5, "tri", a=0.002, r=0.05, decay=0.07, glide=300)
    noise(o, 0, 0.1, 0.2, a=0.001, r=0.05, sweep=(0.6, 0.1), seed=83)
    save("partner_shot", o, 0.55)

    o = buf(1.0)
    for k, n in enumerate(["G5", "B5", "D6", "G6"]):
        tone(o, k * 0.08, 0.7, note(n), 0.25, "sine", a=0.003, r=0.2, decay=0.25, harmonics=[(2.0, 0.25)])
    for k in range(6):
        tone(o, 0.3 + k * 0.07, 0.2, note("D7") * (1 + 0.1 * (k % 3)), 0.07, "sine", a=0.002, r=0.05, decay=0.06)
    save("reward_get", o, 0.7)

    o = buf(0.05)
    tone(o, 0, 0.04, 1400, 0.4, "square", a=0.0005, r=0.015, decay=0.012)
    save("dialog_blip", lowpass(o, 0.5), 0.4)


def main():
    music()
    effects()
    more_effects()
    for name, secs in WRITTEN:
        print("%-14s %5.2f s" % (name, secs))


if __name__ == "__main__":
    main()
