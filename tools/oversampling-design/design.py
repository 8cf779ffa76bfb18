#!/usr/bin/python3
"""Designs the two oversampling low-pass tables and writes
core-audio/src/vq/orvane/OversamplingFilters.cpp.

Not part of the build: run it by hand (Debian's python3-numpy and
python3-scipy) after changing the design, and commit the generated file.

    /usr/bin/python3 tools/oversampling-design/design.py

Both filters are linear-phase (symmetric, odd length) and have the same
response relative to the host Nyquist frequency fN, at a processing rate of
factor × host rate. The taps come from one linear programme over the
amplitude response A(f) = c0 + 2·Σ ck·cos(π·k·f/factor) (f in units of fN):

  hard   A(0) = 1, A(fN) = −2.2 dB,
         |A − 1| ≤ 1e-5 up to 0.9 fN, A ≤ 1 + 1e-5 up to 1.06 fN (no bump),
         |A| ≤ −40.5 dB from 1.06 fN, −51 dB from 1.14 fN, −58.5 dB from 1.5 fN,
         and near the processing-rate Nyquist −60.5 dB (factor 2) or
         −69.5 dB (factor 4);
  goal   the smallest largest error, in dB, against −0.01 dB at 0.95 fN,
         −0.1 dB at 0.96 fN, −3 dB at 1.01 fN and −6 dB at 1.02 fN.

The hard bounds keep a margin over the mask the tests check (1.3e-5, −40 dB,
−50 dB), so the tables still meet it after rounding to six significant
digits and to single precision. After rounding, the centre tap is nudged by
whole units of its last digit so that the taps sum to 1 as closely as
possible. The script checks the rounded tables on a dense grid and refuses to
write them when a bound is missed.
"""

import pathlib
import sys

import numpy as np
from scipy.optimize import linprog

PASSBAND_DEVIATION = 1.0e-5
POINT_GOALS = [(0.95, -0.01), (0.96, -0.1), (1.01, -3.0), (1.02, -6.0)]
NYQUIST_GAIN_DB = -2.2
FILTERS = [
    # factor, taps, (start of the tail band in fN, tail bound in dB)
    (2, 129, (1.9, -60.5)),
    (4, 257, (3.6, -69.5)),
]

# The mask the committed tables must meet (the unit tests check the same).
MASK_PASSBAND_EDGE = 0.9
MASK_PASSBAND_DEVIATION = 1.3e-5
MASK_DC_DEVIATION = 3e-6
MASK_STOPBANDS = [(1.06, -40.0), (1.14, -50.0)]


def db_to_gain(db):
    return 10.0 ** (db / 20.0)


def amplitude(taps, f, factor):
    """Zero-phase amplitude of symmetric taps at f (units of the host Nyquist)."""
    taps = np.asarray(taps, dtype=np.float64)
    n = np.arange(len(taps)) - (len(taps) - 1) / 2.0
    return np.cos(np.pi * np.outer(np.atleast_1d(f), n) / factor) @ taps


def design(factor, length, tail):
    half = (length - 1) // 2
    k = np.arange(half + 1)

    def rows(f):
        m = np.cos(np.pi * np.outer(np.atleast_1d(f), k) / factor)
        m[:, 1:] *= 2.0
        return m

    a_ub, b_ub = [], []

    def bound(f, low, high):
        m = np.hstack([rows(f), np.zeros((len(np.atleast_1d(f)), 1))])
        a_ub.extend([m, -m])
        b_ub.extend([np.full(len(m), high), np.full(len(m), -low)])

    def stopband(start, stop, db, points):
        g = db_to_gain(db)
        bound(np.linspace(start, stop, points), -g, g)

    bound(np.linspace(0.0, 0.9, 3000), 1.0 - PASSBAND_DEVIATION, 1.0 + PASSBAND_DEVIATION)
    bound(np.linspace(0.9, 1.06, 800), -1.0, 1.0 + PASSBAND_DEVIATION)
    stopband(1.06, 1.14, -40.5, 400)
    stopband(1.14, 1.5, -51.0, 1000)
    stopband(1.5, factor, -58.5, 2000 * factor)
    stopband(tail[0], factor, tail[1], 600)

    # |A(f) − goal| ≤ t·(d gain / d dB): t is the largest error in dB, to first order.
    for f, db in POINT_GOALS:
        goal = db_to_gain(db)
        slope = goal * np.log(10.0) / 20.0
        m = rows(f)
        a_ub.extend([np.hstack([m, [[-slope]]]), np.hstack([-m, [[-slope]]])])
        b_ub.extend([[goal], [-goal]])

    a_eq = np.vstack([np.hstack([rows(0.0), [[0.0]]]), np.hstack([rows(1.0), [[0.0]]])])
    b_eq = [1.0, db_to_gain(NYQUIST_GAIN_DB)]
    cost = np.zeros(half + 2)
    cost[-1] = 1.0
    result = linprog(cost, A_ub=np.vstack(a_ub), b_ub=np.concatenate(b_ub), A_eq=a_eq, b_eq=b_eq,
                     bounds=[(None, None)] * (half + 2), method="highs")
    if result.status != 0:
        sys.exit(f"factor {factor}: design failed: {result.message}")
    c = result.x[:half + 1]
    return np.concatenate([c[:0:-1], c])


def single(text):
    return float(np.float32(float(text)))


def rounded(taps):
    """Six significant digits; the centre tap absorbs the rounding of the DC gain."""
    texts = [f"{t:.6g}" for t in taps]
    centre = (len(taps) - 1) // 2
    digit = 10.0 ** (np.floor(np.log10(abs(taps[centre]))) - 5)
    best = None
    for step in range(-20, 21):
        candidate = float(texts[centre]) + step * digit
        trial = texts[:centre] + [f"{candidate:.6g}"] + texts[centre + 1:]
        error = abs(sum(single(t) for t in trial) - 1.0)
        if best is None or error < best[0]:
            best = (error, trial)
    return best[1]


def check(factor, texts):
    taps = np.array([single(t) for t in texts])
    failures = []
    if not np.array_equal(taps, taps[::-1]):
        failures.append("not symmetric")
    if abs(taps.sum() - 1.0) > MASK_DC_DEVIATION:
        failures.append(f"DC {taps.sum() - 1.0:+.3g}")
    passband = np.linspace(0.0, MASK_PASSBAND_EDGE, 20000)
    deviation = np.max(np.abs(amplitude(taps, passband, factor) - 1.0))
    if deviation > MASK_PASSBAND_DEVIATION:
        failures.append(f"passband deviation {deviation:.3g}")
    for start, db in MASK_STOPBANDS:
        f = np.linspace(start, factor, 40000)
        worst = 20 * np.log10(np.max(np.abs(amplitude(taps, f, factor))))
        if worst > db:
            failures.append(f"{worst:.2f} dB above {start} fN")
    return taps, deviation, failures


def summary(factor, taps, deviation):
    points = [0.9, 0.95, 0.96, 1.0, 1.01, 1.02, 1.06, 1.14, 1.5, factor * 0.999]
    gains = 20 * np.log10(np.abs(amplitude(taps, points, factor)))
    print(f"factor {factor}: {len(taps)} taps, centre {taps[(len(taps) - 1) // 2]:.6g}, "
          f"DC {taps.sum() - 1.0:+.2e}, passband deviation {deviation:.2e}")
    print("  first taps " + ", ".join(f"{t:.6g}" for t in taps[:4]))
    print("  " + "  ".join(f"{f:.3g} fN: {g:.3f} dB" for f, g in zip(points, gains)))


def literal(text):
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def table(name, texts):
    lines = []
    for i in range(0, len(texts), 6):
        lines.append("    " + ", ".join(literal(t) for t in texts[i:i + 6]) + ",")
    return f"constexpr float {name}[{len(texts)}] = {{\n" + "\n".join(lines) + "\n};\n"


def source(tables):
    header = """// Generated by tools/oversampling-design/design.py; do not edit by hand.
#include "vq/orvane/OversamplingFilters.h"

#include <cstddef>

namespace vq::orvane {

namespace {

// Linear-phase low-passes with the same response relative to the host Nyquist
// frequency fN: within 1.3e-5 of unity up to 0.9 fN, −2.2 dB at fN, below
// −40 dB from 1.06 fN and below −50 dB from 1.14 fN.
"""
    footer = """
template <std::size_t Length>
filter::crossover::FilterView<float> view(const float (&taps)[Length])
{
    return {taps, static_cast<std::uint32_t>(Length), static_cast<std::uint32_t>((Length - 1) / 2)};
}

} // namespace

filter::crossover::FilterView<float> oversampling_filter(std::uint32_t factor)
{
    switch (factor)
    {
    case 2:
        return view(factor2Taps);
    case 4:
        return view(factor4Taps);
    default:
        return {};
    }
}

} // namespace vq::orvane
"""
    body = "\n".join(table(f"factor{factor}Taps", texts) for factor, texts in tables)
    return header + "\n" + body + footer


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    tables = []
    ok = True
    for factor, length, tail in FILTERS:
        texts = rounded(design(factor, length, tail))
        taps, deviation, failures = check(factor, texts)
        summary(factor, taps, deviation)
        if failures:
            print(f"factor {factor}: mask missed: " + "; ".join(failures))
            ok = False
        tables.append((factor, texts))
    if not ok:
        sys.exit(1)
    target = root / "core-audio/src/vq/orvane/OversamplingFilters.cpp"
    target.write_text(source(tables))
    print(f"wrote {target.relative_to(root)}")


if __name__ == "__main__":
    main()
