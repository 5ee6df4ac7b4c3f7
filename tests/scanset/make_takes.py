#!/usr/bin/env python3
"""Writes the labelled SCAN listening set: MIDI files whose truth this script knows, rendered to
WAV with fluidsynth and the General MIDI sound font that Debian ships.

    make_takes.py OUT_DIR

The takes land in OUT_DIR/<hash of this script>/ with takes.tsv (one line per take: file, label,
class, tonic, mode, tempo, second voice), written last, so that a directory holding takes.tsv is
complete. A set rendered by the same script is reused; sets of older scripts are removed.
Nothing random is left to chance: every choice comes from a seeded generator.
"""
import array
import hashlib
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import wave

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = 44100
TPQ = 480
SECONDS = 12.0          # music written per take; the ring-out is cut at MAX_SECONDS
MAX_SECONDS = 16.0

NOTE = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]

# General MIDI programs.
PIANO, EPIANO, NYLON, STEEL, CLEAN_GTR, FINGER_BASS, PICK_BASS = 0, 4, 24, 25, 27, 33, 34
STRINGS, WARM_PAD, POLY_PAD, HALO_PAD = 48, 89, 90, 94
SQUARE_LEAD, SAW_LEAD, FLUTE, CHOIR, OOHS = 80, 81, 73, 52, 53
KICK, SNARE, RIM, CLAP, HAT, OPEN_HAT, RIDE, TOM_LO, TOM_HI, SHAKER, CONGA, CLAVES = (
    36, 38, 37, 39, 42, 46, 51, 45, 48, 70, 63, 75)

# Chord progressions as scale degrees (0 = tonic); a "V" in minor takes the raised seventh.
MAJOR_PROGRESSIONS = [[0, 3, 4, 0], [0, 5, 3, 4], [0, 4, 5, 3], [1, 4, 0, 0], [0, 3, 0, 4]]
MINOR_PROGRESSIONS = [[0, 3, 4, 0], [0, 5, 2, 6], [0, 6, 5, 4], [0, 3, 6, 2], [0, 5, 3, 4]]


# --------------------------------------------------------------------------------------------
# Standard MIDI file, format 1.
def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


class Song:
    def __init__(self, bpm):
        self.bpm = bpm
        self.events = []            # (tick, order, bytes)

    def beats(self, b):
        return int(round(b * TPQ))

    def program(self, channel, program):
        self.events.append((0, 0, bytes([0xC0 | channel, program])))

    def volume(self, channel, value):
        self.events.append((0, 0, bytes([0xB0 | channel, 7, value])))

    def note(self, channel, pitch, start, length, velocity):
        if not 0 <= pitch <= 127:
            return
        t0 = self.beats(start)
        t1 = max(t0 + 1, self.beats(start + length))
        self.events.append((t0, 2, bytes([0x90 | channel, pitch, max(1, min(127, velocity))])))
        self.events.append((t1, 1, bytes([0x80 | channel, pitch, 0])))

    def write(self, path):
        tempo = int(round(60_000_000 / self.bpm))
        track = bytearray()
        track += varlen(0) + b"\xFF\x51\x03" + tempo.to_bytes(3, "big")
        now = 0
        for tick, _, data in sorted(self.events, key=lambda e: (e[0], e[1])):
            track += varlen(tick - now) + data
            now = tick
        track += varlen(0) + b"\xFF\x2F\x00"
        with open(path, "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TPQ))
            f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


# --------------------------------------------------------------------------------------------
# Harmony helpers.
def scale_of(mode):
    return MAJOR if mode == "major" else MINOR


def degree_pitch(tonic, mode, degree, base):
    """Pitch of a scale degree (any integer, octaves included) of the key whose tonic lies in the
    half-octave either side of MIDI note `base`."""
    scale = scale_of(mode)
    octave, step = divmod(degree, 7)
    root = base - base % 12 + tonic
    if root > base + 6:
        root -= 12
    return root + 12 * octave + scale[step]


def chord(tonic, mode, root, base, size=3):
    notes = [degree_pitch(tonic, mode, root + 2 * k, base) for k in range(size)]
    if mode == "minor" and root % 7 == 4:   # dominant: raised leading tone
        notes = [n + 1 if (n - tonic) % 12 == 10 else n for n in notes]
    return notes


def bars_of(bpm):
    return int(SECONDS * bpm / 240.0 + 0.999)


def progression_for(rng, mode, bars):
    prog = rng.choice(MAJOR_PROGRESSIONS if mode == "major" else MINOR_PROGRESSIONS)
    out = [prog[i % len(prog)] for i in range(bars)]
    out[-1] = 0
    return out


def melody_degrees(rng, prog, rhythm=(1, 1, 0.5, 0.5, 1)):
    """(start beat, length, scale degree) of a line that leans on chord tones on strong beats,
    moves by step between them and ends on the tonic."""
    out = []
    degree = 0
    for bar, root in enumerate(prog):
        beat = 0.0
        while beat < 4.0:
            length = min(rng.choice(rhythm), 4.0 - beat)
            if beat in (0.0, 2.0):
                targets = [root + k for k in (0, 2, 4, 7, 9)]
                degree = min(targets, key=lambda d: abs(d - degree) + rng.random() * 2.5)
            else:
                degree += rng.choice([-1, 1, 1, -2, 2])
            degree = max(-2, min(9, degree))
            if bar == len(prog) - 1 and beat == 0.0:
                degree, length = 7 if degree > 3 else 0, 4.0
            out.append((bar * 4 + beat, length, degree, root))
            beat += length
    return out


def line_pitch(tonic, mode, degree, root, base):
    pitch = degree_pitch(tonic, mode, degree, base)
    if mode == "minor" and root == 4 and (pitch - tonic) % 12 == 10:   # leading tone under V
        pitch += 1
    return pitch


def melody(song, rng, ch, tonic, mode, prog, base, velocity, rhythm=(1, 1, 0.5, 0.5, 1)):
    for start, length, degree, root in melody_degrees(rng, prog, rhythm):
        song.note(ch, line_pitch(tonic, mode, degree, root, base), start, length * 0.92, velocity + rng.randint(-8, 8))


def block_chords(song, rng, ch, tonic, mode, prog, base, velocity, pattern="whole"):
    for bar, root in enumerate(prog):
        notes = chord(tonic, mode, root, base, 4 if rng.random() < 0.3 else 3)
        if pattern == "whole":
            hits = [(0.0, 4.0)]
        elif pattern == "halves":
            hits = [(0.0, 2.0), (2.0, 2.0)]
        elif pattern == "pulse":
            hits = [(b, 0.9) for b in (0.0, 1.0, 2.0, 3.0)]
        else:  # syncopated
            hits = [(0.0, 1.4), (1.5, 1.0), (2.5, 1.5)]
        for start, length in hits:
            for n in notes:
                song.note(ch, n, bar * 4 + start, length * 0.95, velocity + rng.randint(-6, 6))


def arpeggio(song, rng, ch, tonic, mode, prog, base, velocity, step=0.5):
    for bar, root in enumerate(prog):
        notes = chord(tonic, mode, root, base, 3)
        notes = notes + [notes[0] + 12, notes[1] + 12, notes[0] + 12]
        b = 0.0
        i = 0
        while b < 4.0:
            song.note(ch, notes[i % len(notes)], bar * 4 + b, step * 1.8, velocity + rng.randint(-6, 6))
            b += step
            i += 1


def strum(song, rng, ch, tonic, mode, prog, base, velocity):
    pattern = [(0.0, 1.0, True), (1.0, 0.5, False), (1.5, 1.0, True), (2.5, 0.5, False), (3.0, 1.0, True)]
    for bar, root in enumerate(prog):
        notes = chord(tonic, mode, root, base, 3)
        voicing = [notes[0] - 12, notes[0], notes[1], notes[2], notes[0] + 12]
        for start, length, down in pattern:
            order = voicing if down else list(reversed(voicing))
            for k, n in enumerate(order):
                song.note(ch, n, bar * 4 + start + 0.02 * k, length + 0.3, velocity - 3 * k + rng.randint(-5, 5))


def bass_line(song, rng, ch, tonic, mode, prog, base, velocity, busy=True):
    for bar, root in enumerate(prog):
        notes = chord(tonic, mode, root, base, 3)
        r = notes[0]
        if r - base > 6:
            r -= 12
        if busy:
            line = [(0.0, r, 1.0), (1.0, r, 0.5), (1.5, r + 7, 0.5), (2.0, r + 12 if rng.random() < 0.3 else r, 1.0),
                    (3.0, r + 7, 0.5), (3.5, notes[1] - (12 if notes[1] - r > 7 else 0), 0.5)]
        else:
            line = [(0.0, r, 1.9), (2.0, r, 1.4), (3.5, r + 7, 0.5)]
        if bar == len(prog) - 1:
            line = [(0.0, r, 3.9)]
        for start, pitch, length in line:
            song.note(ch, pitch, bar * 4 + start, length * 0.9, velocity + rng.randint(-6, 6))


def drums(song, rng, style, bars, velocity=100):
    ch = 9
    for bar in range(bars):
        o = bar * 4
        def hit(beat, n, v):
            song.note(ch, n, o + beat, 0.2, v + rng.randint(-8, 6))
        if style == "rock":
            for e in range(8):
                hit(e * 0.5, HAT, 75 if e % 2 else 95)
            for b in (0, 2, 2.5):
                hit(b, KICK, velocity)
            for b in (1, 3):
                hit(b, SNARE, velocity)
        elif style == "house":
            for b in range(4):
                hit(b, KICK, velocity + 5)
                hit(b + 0.5, OPEN_HAT, 80)
            for b in (1, 3):
                hit(b, CLAP, 95)
            for s in range(16):
                hit(s * 0.25, SHAKER, 55)
        elif style == "hiphop":
            for e in range(8):
                hit(e * 0.5 + (0.08 if e % 2 else 0.0), HAT, 70 if e % 2 else 90)
            for b in (0, 1.75, 2.5):
                hit(b, KICK, velocity + 5)
            for b in (1, 3):
                hit(b, SNARE, velocity + 10)
        elif style == "funk":
            for s in range(16):
                hit(s * 0.25, HAT, 90 if s % 4 == 0 else 60)
            for b in (0, 0.75, 2.25, 2.5):
                hit(b, KICK, velocity)
            for b in (1, 3):
                hit(b, SNARE, velocity + 5)
            for b in (1.75, 3.25):
                hit(b, SNARE, 45)
        elif style == "latin":
            for e in range(8):
                hit(e * 0.5, RIDE, 80)
            for b in (0, 1.5, 2, 3.5):
                hit(b, KICK, velocity - 10)
            for b in (0, 0.75, 1.5, 2.5, 3):
                hit(b, RIM, 85)
            for b in (0.5, 1.5, 2.5, 3.25, 3.5):
                hit(b, CONGA, 80)
        elif style == "breaks":
            for e in range(8):
                hit(e * 0.5, HAT, 85)
            for b in (0, 1.25, 2.5, 2.75):
                hit(b, KICK, velocity)
            for b in (1, 3):
                hit(b, SNARE, velocity + 5)
            hit(3.75, SNARE, 70)
            if bar % 2 == 1:
                hit(3.5, TOM_HI, 90)
                hit(3.75, TOM_LO, 90)


# --------------------------------------------------------------------------------------------
# The takes.
def keyed_take(kind, tonic, mode, seed):
    rng = random.Random(seed)
    bpm = rng.choice([84, 92, 100, 108, 116, 124])
    song = Song(bpm)
    bars = bars_of(bpm)
    prog = progression_for(rng, mode, bars)
    if kind == "piano":
        song.program(0, PIANO)
        block_chords(song, rng, 0, tonic, mode, prog, 48, 70, rng.choice(["whole", "halves", "pulse"]))
        bass_line(song, rng, 0, tonic, mode, prog, 36, 72, busy=False)
        melody(song, rng, 0, tonic, mode, prog, 72, 88)
        cls = "keys"
    elif kind == "epiano":
        song.program(0, EPIANO)
        block_chords(song, rng, 0, tonic, mode, prog, 55, 74, rng.choice(["halves", "syncopated"]))
        bass_line(song, rng, 0, tonic, mode, prog, 36, 70, busy=False)
        melody(song, rng, 0, tonic, mode, prog, 67, 84)
        cls = "keys"
    elif kind == "guitar":
        song.program(0, rng.choice([NYLON, STEEL, CLEAN_GTR]))
        if rng.random() < 0.5:
            strum(song, rng, 0, tonic, mode, prog, 52, 84)
        else:
            arpeggio(song, rng, 0, tonic, mode, prog, 52, 82)
        cls = "guitar"
    elif kind == "bass":
        song.program(0, rng.choice([FINGER_BASS, PICK_BASS]))
        bass_line(song, rng, 0, tonic, mode, prog, 36, 100, busy=True)
        cls = "bass"
    elif kind == "pad":
        song.program(0, rng.choice([WARM_PAD, POLY_PAD, HALO_PAD, STRINGS]))
        block_chords(song, rng, 0, tonic, mode, prog, 52, 80, "whole")
        song.program(1, rng.choice([WARM_PAD, STRINGS]))
        bass_line(song, rng, 1, tonic, mode, prog, 36, 70, busy=False)
        cls = "synth"
    elif kind == "lead":
        song.program(0, rng.choice([SQUARE_LEAD, SAW_LEAD, FLUTE]))
        melody(song, rng, 0, tonic, mode, prog, 67, 96, rhythm=(1, 0.5, 0.5, 1.5, 2))
        cls = "synth"
    elif kind == "full":
        song.program(0, rng.choice([PIANO, EPIANO, STRINGS]))
        block_chords(song, rng, 0, tonic, mode, prog, 55, 64, rng.choice(["halves", "pulse", "syncopated"]))
        song.program(1, rng.choice([FINGER_BASS, PICK_BASS]))
        bass_line(song, rng, 1, tonic, mode, prog, 28, 110, busy=True)
        song.program(2, rng.choice([SQUARE_LEAD, SAW_LEAD, FLUTE, CLEAN_GTR]))
        melody(song, rng, 2, tonic, mode, prog, 72, 80)
        drums(song, rng, rng.choice(["rock", "house", "funk", "hiphop"]), bars, 95)
        cls = "fullmix"
    else:
        raise ValueError(kind)
    return song, cls


def drum_take(style, seed):
    rng = random.Random(seed)
    bpm = {"rock": 112, "house": 124, "hiphop": 90, "funk": 100, "latin": 116, "breaks": 132}[style]
    song = Song(bpm)
    drums(song, rng, style, bars_of(bpm))
    return song


def voice_take(tonic, mode, second, seed):
    """A sung-vowel line; `second` adds a held voice a third (or sixth) below, in the scale."""
    rng = random.Random(seed)
    bpm = rng.choice([76, 88, 96])
    song = Song(bpm)
    bars = bars_of(bpm)
    prog = progression_for(rng, mode, bars)
    rng.random()
    # One singer's vowel per voice: the choir patch is an ensemble, more than one voice already.
    song.program(0, OOHS)
    song.program(1, OOHS)
    base = 60 if tonic < 5 else 52
    for start, length, d, root in melody_degrees(rng, prog, rhythm=(1, 2, 1, 1.5, 0.5)):
        song.note(0, line_pitch(tonic, mode, d, root, base), start, length * 0.96, 90 + rng.randint(-6, 6))
        if second:
            below = d - (2 if second == "third" else 5)
            song.note(1, line_pitch(tonic, mode, below, root, base), start, length * 0.96, 82 + rng.randint(-6, 6))
    return song


def cut(path):
    """Keeps the first MAX_SECONDS of a rendered take (the ring-out of the last notes)."""
    with wave.open(path, "rb") as w:
        params = w.getparams()
        frames = w.readframes(min(w.getnframes(), int(MAX_SECONDS * params.framerate)))
    with wave.open(path, "wb") as w:
        w.setparams(params)
        w.writeframes(frames)


def master(path, rms_db=-13.0, ceiling_db=-1.0):
    """A full arrangement as it would be released: raised to an RMS of `rms_db` and peak-limited
    at `ceiling_db` (instant attack over a 2 ms look-ahead, 60 ms release)."""
    with wave.open(path, "rb") as w:
        params = w.getparams()
        x = array.array("h", w.readframes(w.getnframes()))
    v = [s / 32768.0 for s in x]
    rms = math.sqrt(sum(s * s for s in v) / max(1, len(v)))
    gain = 10 ** (rms_db / 20) / max(rms, 1e-9)
    ceiling = 10 ** (ceiling_db / 20)
    ch = params.nchannels
    block = 88 * ch
    peaks = [max(abs(s) for s in v[i:i + block]) * gain for i in range(0, len(v), block)]
    release = math.exp(-block / ch / (0.06 * params.framerate))
    g = 1.0
    out = array.array("h")
    for b, start in enumerate(range(0, len(v), block)):
        ahead = max(peaks[b:b + 2])
        wanted = min(1.0, ceiling / ahead) if ahead > 0 else 1.0
        g = wanted if wanted < g else wanted + (g - wanted) * release
        k = gain * g
        out.extend(max(-32767, min(32767, int(s * k * 32768.0))) for s in v[start:start + block])
    with wave.open(path, "wb") as w:
        w.setparams(params)
        w.writeframes(out.tobytes())


def plan():
    """(name, song maker, class, tonic, mode, tempo, second voice)."""
    kinds = ["piano", "epiano", "guitar", "bass", "pad", "lead", "full"]
    counts = {"piano": 4, "epiano": 3, "guitar": 4, "bass": 3, "pad": 3, "lead": 3, "full": 4}
    slots = [k for k in kinds for _ in range(counts[k])]
    # Each tonic twice, once major and once minor, dealt to the instruments by a fixed shuffle.
    keys = [(t, m) for t in range(12) for m in ("major", "minor")]
    random.Random(67).shuffle(keys)
    takes = []
    for i, (kind, (tonic, mode)) in enumerate(zip(slots, keys)):
        seed = 1000 + i
        song, cls = keyed_take(kind, tonic, mode, seed)
        takes.append((f"{i:02d}-{kind}-{NOTE[tonic]}-{mode}", song, cls, tonic, mode, song.bpm if kind == "full" else 0, "-"))
    for j, style in enumerate(["rock", "house", "hiphop", "funk", "latin", "breaks"]):
        song = drum_take(style, 2000 + j)
        takes.append((f"drums-{style}", song, "drums", -1, "-", song.bpm, "-"))
    for j, (tonic, mode, second) in enumerate([(9, "minor", None), (2, "major", None), (4, "minor", None),
                                               (7, "major", "third"), (0, "minor", "sixth"), (5, "major", "third")]):
        song = voice_take(tonic, mode, second, 3000 + j)
        takes.append((f"voice-{NOTE[tonic]}-{mode}-{second or 'solo'}", song, "vocal", tonic, mode, 0, second or "-"))
    return takes


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_takes.py OUT_DIR")
    root = os.path.abspath(sys.argv[1])
    with open(__file__, "rb") as f:
        digest = hashlib.sha1(f.read()).hexdigest()[:12]
    out = os.path.join(root, digest)
    if os.path.exists(os.path.join(out, "takes.tsv")):
        print(out)
        return
    if shutil.which("fluidsynth") is None or not os.path.exists(SOUND_FONT):
        sys.exit("make_takes.py: fluidsynth and fluid-soundfont-gm are needed (scripts/deps.sh installs them)")
    os.makedirs(root, exist_ok=True)
    for old in os.listdir(root):
        if old != digest:
            shutil.rmtree(os.path.join(root, old), ignore_errors=True)
    os.makedirs(out, exist_ok=True)

    lines = []
    for name, song, cls, tonic, mode, bpm, second in plan():
        mid = os.path.join(out, name + ".mid")
        wav = os.path.join(out, name + ".wav")
        song.write(mid)
        subprocess.run(["fluidsynth", "-n", "-i", "-q", "-g", "0.5", "-r", str(RATE), "-O", "s16", "-T", "wav",
                        "-F", wav, SOUND_FONT, mid], check=True, stdout=subprocess.DEVNULL)
        cut(wav)
        if cls == "fullmix":
            master(wav)
        lines.append(f"{name}.wav\t{name}\t{cls}\t{tonic}\t{mode}\t{bpm}\t{second}\n")
    with open(os.path.join(out, "takes.tsv.part"), "w") as f:
        f.write("# file\tlabel\tclass\ttonic\tmode\ttempo\tsecond voice\n")
        f.writelines(lines)
    os.replace(os.path.join(out, "takes.tsv.part"), os.path.join(out, "takes.tsv"))
    print(out)


if __name__ == "__main__":
    main()
