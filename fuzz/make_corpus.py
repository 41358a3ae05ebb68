#!/usr/bin/env python3
"""Writes the seed corpus of front_ends_fuzz into fuzz/corpus/.

Each seed is one input in the byte format described at the top of
front_ends_fuzz.cpp: mode, order (two bytes), k, k0, then the entries
d(1), e(1), d(2), ... as (kind, value) pairs, kind 15 followed by the eight
bytes of a double. Run it again after changing the format. The corpus also
keeps a few inputs that fuzz campaigns found to raise coverage (campaign_*);
this script does not write those.
"""
import base64
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


def header(n, k=10, k0=2, mode=0):
    return bytes([mode, n % 256, n // 256, (k + 2) % 43, (k0 - 1) % 4])


def small(v):   # kind 2: the integer v (0..7)
    return bytes([2, v])


def raw(x):     # kind 15: the double x itself
    return bytes([15]) + struct.pack(">d", x)


ZERO, NEG_ZERO = bytes([0, 0]), bytes([1, 0])
INF, NEG_INF, NAN = bytes([10, 0]), bytes([10, 1]), bytes([11, 0])
SUBNORMAL, HUGE = bytes([8, 6]), bytes([9, 0])


def interleave(q, e):
    out = []
    for i, x in enumerate(q):
        out.append(x)
        if i < len(e):
            out.append(e[i])
    return out


def seeds():
    yield "empty", b""
    yield "order0", header(0)
    yield "order1_negative", header(1) + raw(-2.5)
    yield "order2", header(2) + raw(3.0) + raw(-4.0) + raw(2.0)
    yield "negative_order", bytes([0xFF, 1])
    yield "diagonal", header(6) + b"".join(interleave([raw(x) for x in (1, -5, 0, 3, 2, 7)],
                                                      [ZERO, NEG_ZERO] * 3))
    # Periodic patterns: few entries, repeated to the whole order.
    yield "ones_twos_300", header(300) + small(1) + small(2)
    yield "ones_twos_k3", header(120, k=3, k0=1) + small(1) + small(2)
    yield "alternating_signs", header(200) + raw(1.5) + raw(-0.75) + raw(-1.5) + raw(0.25)
    blocks_q = [1, 11, 21, 31, 41, 51, 41, 31, 21, 11, 1]
    blocks_e = [1] * 10 + [struct.unpack("f", struct.pack("f", 1e-4))[0]]
    yield "blocks_of_eleven", header(299) + b"".join(raw(x) for x in interleave(blocks_q, blocks_e + [1]))
    # Matrices given entry by entry.
    n = 150
    yield "decreasing", header(n) + b"".join(raw(x) for x in interleave(
        [float(n - i) for i in range(n)], [1.0] * (n - 1)))
    n = 120
    yield "graded", header(n) + b"".join(raw(x) for x in interleave(
        [1.01 ** (n - i) * 1e-20 for i in range(n)], [1.01 ** (n - i) * 1e-20 for i in range(n - 1)]))
    n = 100
    e = [small(2)] * (n - 1)
    e[68] = ZERO  # a split low in the matrix: the windows must stay above it
    yield "split_low", header(n) + b"".join(interleave([small(1)] * n, e))
    # Extreme values.
    yield "huge_and_tiny", header(40) + raw(1e300) + raw(1e-300) + raw(3.0) + raw(1e-310)
    yield "subnormals", header(30) + SUBNORMAL + bytes([8, 20]) + SUBNORMAL + bytes([8, 200])
    yield "huge", header(50) + HUGE + bytes([9, 3]) + raw(1.0)
    yield "infinity", header(20) + raw(1.0) + raw(2.0) + INF + raw(1.0)
    yield "negative_infinity", header(20) + raw(1.0) + NEG_INF + raw(3.0) + raw(1.0)
    yield "nan", header(25) + raw(1.0) + NAN + raw(2.0) + raw(1.0) + raw(0.5)
    yield "zeros_mixed", header(64, k=0) + small(0) + small(3) + NEG_ZERO + small(5)
    # A pair of values 1.4e-14 apart, split by the coupling through a huge middle
    # entry: every solver, as dlasq1, is 31 eps off on it.
    yield "tight_pair", header(3, k=8) + raw(-54 / 37) + raw(1 + 101 * 2.0 ** -52) + raw(
        -1.1875 * 2.0 ** 40) + raw(-1 / 37) + raw(-54 / 37)
    # Order 211, entries 2^-37 and 6 repeating: dlasq1 never returns on it.
    yield "reference_never_returns", base64.b64decode(
        "AAACNjY2NjY2NjY2NjY2NjY2NjY2NjY2NjI2NjY2NjY=")


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
