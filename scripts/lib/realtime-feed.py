#!/usr/bin/env python3
"""Writes audio into a pipe at the pace of a sound card, for a program reading it through ALSA's file plug-in.

Usage: realtime-feed.py PIPE RATE CHANNELS silence|drums

Samples are 32-bit little-endian floats (the first format JUCE asks an ALSA device for), interleaved. "drums"
loops a generated two-bar pattern at 120 BPM (kick, snare and hi-hat at varied levels); "silence" writes zeros,
which still paces the program's audio callback like a card would.
"""
import array
import math
import random
import sys
import time

pipe_path, rate, channels, what = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]


def drum_pattern():
    rng = random.Random(7)
    beat = rate // 2                      # 120 BPM
    mono = [0.0] * (beat * 8)             # two bars of four beats

    def add(start, length, level, voice):
        for i in range(length):
            if start + i < len(mono):
                mono[start + i] += level * voice(i)

    for step in range(16):                # eighth notes
        at = step * beat // 2
        hat = 0.15 + 0.1 * rng.random()
        add(at, rate // 25, hat, lambda i: rng.uniform(-1, 1) * math.exp(-i / (rate * 0.01)))
        if step % 4 == 0:
            kick = 0.5 + 0.4 * rng.random()
            add(at, rate // 4, kick, lambda i: math.sin(2 * math.pi * (50 + 80 * math.exp(-i / (rate * 0.02))) * i / rate)
                * math.exp(-i / (rate * 0.08)))
        if step % 4 == 2:
            snare = 0.3 + 0.5 * rng.random()
            add(at, rate // 6, snare, lambda i: (0.6 * rng.uniform(-1, 1) + 0.4 * math.sin(2 * math.pi * 190 * i / rate))
                * math.exp(-i / (rate * 0.04)))

    frames = array.array("f", (max(-1.0, min(1.0, v)) for v in mono for _ in range(channels)))
    return frames.tobytes()


block_frames = 256
block_bytes = block_frames * channels * 4
loop = drum_pattern() if what == "drums" else bytes(block_bytes)
position = 0

# The program closes and opens its device again whenever it changes its set-up: each time it opens the pipe anew.
start = time.monotonic()
blocks = 0
while True:
    try:
        with open(pipe_path, "wb", buffering=0) as pipe:
            while True:
                chunk = bytearray()
                while len(chunk) < block_bytes:
                    take = min(block_bytes - len(chunk), len(loop) - position)
                    chunk += loop[position:position + take]
                    position = (position + take) % len(loop)
                pipe.write(chunk)
                blocks += 1
                due = start + blocks * block_frames / rate
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
                else:
                    start -= delay   # a stall is not made up for
    except BrokenPipeError:
        continue
