"""Serves Pillow resizes to the comparison program, one per request line.

Request: "BITS SRC_W SRC_H DST_W DST_H METHOD" with METHOD "resize" or "reduce".
Reply: the milliseconds of that one resize, or -1 when Pillow cannot do it.
Only the resize itself is timed, like every other contender.
"""
import os
import sys
import time

from PIL import Image

MODES = {8: "L", 24: "RGB"}
cached_key, cached_image = None, None


def source(bits, width, height):
    global cached_key, cached_image
    if cached_key != (bits, width, height):
        channels = 3 if bits == 24 else 1
        data = os.urandom(width * height * channels)
        cached_image = Image.frombytes(MODES[bits], (width, height), data)
        cached_key = (bits, width, height)
    return cached_image


def run(bits, sw, sh, dw, dh, method):
    if bits not in MODES:
        return -1
    image = source(bits, sw, sh)
    if method == "reduce":
        if sw % dw or sh % dh or sw // dw != sh // dh:
            return -1
        start = time.perf_counter_ns()
        image.reduce(sw // dw)
    else:
        resample = Image.Resampling.BOX if dw < sw else Image.Resampling.BILINEAR
        start = time.perf_counter_ns()
        image.resize((dw, dh), resample)
    return (time.perf_counter_ns() - start) / 1e6


for line in sys.stdin:
    fields = line.split()
    ms = run(*map(int, fields[:5]), fields[5])
    sys.stdout.write(f"{ms}\n")
    sys.stdout.flush()
