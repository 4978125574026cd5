#!/usr/bin/env python3
"""Writes known_state.cfg, the golden configuration file of the tests.

Built here from the file layout alone, without the program's encoder, so the
test compares the encoder against an independent reading of the layout. The
state is the one KnownState() in config_files_test.cpp builds.
Run: python3 make_known_state.py (in this directory).
"""
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def element(level, i):
    if level == 0 and i == -1:
        return 2**31 - 1
    if level == 3 and i == 131:
        return -(2**31)
    v = (level + 1) * 1000003 * (i + 2)
    return -v if i % 2 else v


out = bytearray()
out += bytes([11, 11, 11])
out += struct.pack("<h", 0)            # 3 reserved
out += struct.pack("<h", 15)           # 5 StepsPerImage
out += struct.pack("<h", 64)           # 7 ChainLength
out += struct.pack("<f", 0.02)         # 9 DiffusionCoupling1
out += struct.pack("<f", 0.06)         # 13 WaveCoupling1
out += struct.pack("<f", f32(0.02) / 3.0)  # 17 DiffusionCoupling2
out += struct.pack("<f", 0.03)         # 21 WaveCoupling2
out += struct.pack("<B", 3)            # 25 MaterialDeviation
out += struct.pack("<h", 40)           # 26 MaterialBoundary
out += struct.pack("<h", 2)            # 28 CalcMode
out += struct.pack("<B", 7)            # 30 RightBoundaryKind
out += struct.pack("<B", 2)            # 31 LeftBoundaryKind
out += struct.pack("<h", 750)          # 32 BoundaryPeriod
out += bytes(1)                        # 34 reserved
out += struct.pack("<h", -3)           # 35 LeftPhase
out += struct.pack("<h", 123)          # 37 RightPhase
out += struct.pack("<h", 2)            # 39 DisplayStyle
out += bytes([1, 0])                   # 41 AltImageMode, 42 MonoDisplay
out += struct.pack("<h", 150)          # 43 LeftPulseCounter
out += struct.pack("<h", -7)           # 45 RightPulseCounter
out += bytes([1, 1, 0])                # 47, 48 StartInExperimentMode, 49 StartInNonstopMode
out += bytes(9)                        # 50 reserved
assert len(out) == 59
for level in range(4):
    for i in range(-1, 132):
        out += struct.pack("<i", element(level, i))
    out += bytes(148)
assert len(out) == 2779
formula = b"2*y - ya + k* (dr-dl)"
out += bytes([len(formula)]) + formula + bytes(30 - len(formula))
assert len(out) == 2810
with open("known_state.cfg", "wb") as f:
    f.write(out)
