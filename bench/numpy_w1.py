#!/usr/bin/env python3
"""Workload W1 side by side: Velmora's first loop of the Randomly Iterated Search against the
same candidates scripted with NumPy.

W1: 2000 rows, predictors x1..x8 uniform in [1, 10], y = 3 + 2*sqrt(x1) + 0.5*ln(x2) + 1.5/x3
plus normal noise (sd 0.05), written deterministically from --seed; search option (family) 0;
the start model a0 + one identity term per predictor.

Velmora: `velmora_bench search --strategy iterated --max-loops 1 --threads T`, its candidate
fits per second as the harness reports them (the search alone, end refresh included).

NumPy: what a user would script for the same candidates. For every term, in a random order, and
every code of family 0 on its column, the transformed column is computed with NumPy in float64,
put into the 2000 x 9 design, fitted with numpy.linalg.lstsq and the SSE formed from the
residuals; a candidate with a lower SSE keeps its column. The codes and their formulas are the
family's own, read as text from the harness's catalogue verb and compiled once into NumPy
expressions (checked against the catalogue's values before timing).

Usage: python3 bench/numpy_w1.py [--bench build/bench/velmora_bench] [--threads 1,4]
       [--repeat 3] [--seed 20240611] [--keep FILE.csv]
Needs python3-numpy.
"""

import argparse
import csv
import io
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import time

try:
    import numpy as np
except ImportError:
    sys.exit("error: this comparison needs NumPy (Debian/Ubuntu: apt-get install python3-numpy)")

ROWS = 2000
PREDICTORS = 8


def write_w1(path, seed):
    rng = random.Random(seed)
    with open(path, "w", newline="") as f:
        out = csv.writer(f)
        out.writerow([f"x{k + 1}" for k in range(PREDICTORS)] + ["y"])
        for _ in range(ROWS):
            x = [rng.uniform(1.0, 10.0) for _ in range(PREDICTORS)]
            y = 3 + 2 * math.sqrt(x[0]) + 0.5 * math.log(x[1]) + 1.5 / x[2] + rng.gauss(0, 0.05)
            out.writerow([repr(v) for v in x + [y]])


def harness(bench, *args):
    done = subprocess.run([bench, *args], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"error: {bench} {' '.join(args)}: {done.stderr.strip()}")
    return done.stdout


def family_zero(bench):
    """The codes of family 0 as compiled NumPy expressions of x, checked at two points."""
    points = (1.5, 7.25)
    text = harness(bench, "catalogue", "--option", "0", "--x", ",".join(map(str, points)))
    names = {"x": None, "ln": np.log, "exp": np.exp}
    codes = []
    for row in csv.DictReader(io.StringIO(text)):
        expr = compile(row["text"].replace("^", "**"), row["text"], "eval")
        for p in points:
            names["x"] = np.array([p])
            got = float(eval(expr, {"__builtins__": {}}, names)[0])
            want = float(row[f"value@{p}"])
            if not math.isclose(got, want, rel_tol=1e-9, abs_tol=1e-300):
                sys.exit(f"error: code {row['code']} ({row['text']}) gives {got} at {p}, not {want}")
        codes.append((int(row["code"]), expr))
    return codes


def numpy_first_loop(path, codes, seed):
    data = np.loadtxt(path, delimiter=",", skiprows=1)
    x, y = data[:, :PREDICTORS], data[:, PREDICTORS]
    design = np.column_stack([np.ones(ROWS), x])
    order = list(range(1, PREDICTORS + 1))
    random.Random(seed).shuffle(order)

    def sse_of(X):
        coef = np.linalg.lstsq(X, y, rcond=None)[0]
        r = y - X @ coef
        return float(r @ r)

    best = sse_of(design)
    fits = 0
    start = time.perf_counter()
    for t in order:
        names = {"x": x[:, t - 1], "ln": np.log, "exp": np.exp}
        kept = design[:, t].copy()
        for _, expr in codes:
            with np.errstate(all="ignore"):
                design[:, t] = eval(expr, {"__builtins__": {}}, names)
                sse = sse_of(design) if np.isfinite(design[:, t]).all() else math.inf
            fits += 1
            if sse < best:
                best, kept = sse, design[:, t].copy()
        design[:, t] = kept
    seconds = time.perf_counter() - start
    return fits, seconds, best


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bench", default=os.path.join(root, "build", "bench", "velmora_bench"))
    ap.add_argument("--threads", default="1,4")
    ap.add_argument("--repeat", type=int, default=3, help="runs of each side; the best counts")
    ap.add_argument("--seed", type=int, default=20240611)
    ap.add_argument("--keep", help="write the W1 data to this CSV file and keep it")
    args = ap.parse_args()
    if not os.access(args.bench, os.X_OK):
        sys.exit(f"error: no harness at {args.bench} (build first, or pass --bench)")

    with tempfile.TemporaryDirectory() as tmp:
        path = args.keep or os.path.join(tmp, "w1.csv")
        write_w1(path, args.seed)
        codes = family_zero(args.bench)

        rows = []
        for threads in [int(t) for t in args.threads.split(",")]:
            best = None
            for _ in range(args.repeat):
                out = json.loads(harness(
                    args.bench, "search", "--data", path, "--y", "y",
                    "--x", ",".join(f"x{k + 1}" for k in range(PREDICTORS)), "--option", "0",
                    "--strategy", "iterated", "--max-loops", "1", "--threads", str(threads),
                    "--seed", str(args.seed)))
                if best is None or out["fits_per_second"] > best["fits_per_second"]:
                    best = out
            rows.append((f"velmora, {threads} thread{'s' if threads > 1 else ''}", best["fits"],
                         best["seconds"], best["fits_per_second"]))

        numpy_best = None
        for _ in range(args.repeat):
            fits, seconds, _ = numpy_first_loop(path, codes, args.seed)
            if numpy_best is None or fits / seconds > numpy_best[0] / numpy_best[1]:
                numpy_best = (fits, seconds)
        numpy_rate = numpy_best[0] / numpy_best[1]
        rows.append((f"numpy {np.__version__} lstsq", numpy_best[0], numpy_best[1], numpy_rate))

    print(f"W1: {ROWS} rows, {PREDICTORS} predictors, family 0, first loop "
          f"(best of {args.repeat})")
    print(f"{'':28} {'fits':>6} {'seconds':>9} {'fits/s':>10} {'x numpy':>8}")
    for name, fits, seconds, rate in rows:
        print(f"{name:28} {fits:6d} {seconds:9.4f} {rate:10.0f} {rate / numpy_rate:8.2f}")


if __name__ == "__main__":
    main()
