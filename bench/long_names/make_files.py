#!/usr/bin/env python3
"""Writes the files of long-name measurements into OUTDIR.

Projects (opened with `velmora_window_bench open FILE`):
  option6_127q.vmr    one predictor named with 1,000,000 characters, option 6 with a formula of
                      127 q's, three models y = a0 + a1*f6(column)
  combi_2000.vmr      31 predictors, one named with 235,000 characters, combinations on, one model
                      of 2,000 factors on the combination columns that hold that name
  combi_16000.vmr     the same data, 16,000 factors in three models
  long_48.vmr         one predictor named with 1,000,000 characters, one model of 48 factors
  amplifier_90.vmr    one predictor named with 400,000 characters, one model of 90 terms of two
                      factors each on it
Data and function files (for the window's function-file sessions):
  long.csv            y, a 1,000,000-character x, and 19 more x's (names long with --wide)
  terms_63.mf0, terms_250.mf0, terms_300.mf0 and *_padded.mf0 (blank lines up to 32 MiB)
  factors_63x20.mf0   63 terms of 20 factors each on the 1,000,000-character x, over all 21
                      columns (its model text runs to 1.26 GB: the model log's figures)

With --many, instead, projects of many listed models (for the time a list fill takes), each
model five terms of two factors on the one predictor:
  many_x.vmr          10,000 models, the predictor named x
  many_ascii.vmr, many_hebrew.vmr, many_cjk.vmr, many_arabic.vmr
                      10,000 models, the predictor named with 1,000 letters of that script
  many_arabic_million.vmr  5,000 models, a 1,000,000-letter Arabic name
"""
import os
import random
import sys

VERSION = 8661


def name_of(length, seed):
    rnd = random.Random(seed)
    letters = "abcdefghijklmnopqrstuvwxyz"
    return "Long" + "".join(rnd.choice(letters) for _ in range(length - 4))


# Letters of each script, as ranges of code points.
SCRIPTS = {
    "hebrew": [(0x05D0, 0x05EA)],
    "cjk": [(0x4E00, 0x4FFF)],
    "arabic": [(0x0628, 0x063A), (0x0641, 0x064A)],
}


def script_name(script, length, seed):
    rnd = random.Random(seed)
    letters = [chr(c) for lo, hi in SCRIPTS[script] for c in range(lo, hi + 1)]
    return "".join(rnd.choice(letters) for _ in range(length))


def many_models(count):
    """`count` models of five terms of two factors each on column 2, codes varying by model."""
    models = []
    for m in range(count):
        base = m % 16
        models.append((1, [[(2, (base + k) % 20), (2, (base + k + 5) % 20)] for k in range(5)]))
    return models


def write_many(out):
    names = [("x", "x"), ("ascii", name_of(1000, 20))]
    names += [(script, script_name(script, 1000, 21)) for script in ("hebrew", "cjk", "arabic")]
    for label, name in names:
        project(os.path.join(out, "many_%s.vmr" % label), 0, 1, 100, [name], many_models(10000))
    project(os.path.join(out, "many_arabic_million.vmr"), 0, 1, 100,
            [script_name("arabic", 1_000_000, 22)], many_models(5000))


def term_lines(terms, columns):
    """The term slots of a model whose terms 2..P are `terms`, as its file writes them."""
    lines = []
    for k in range(1, len(terms) + 2):
        vars_ = [0] * (columns + 2)
        funcs = [0] * (columns + 2)
        if k == 1:
            vars_[0], vars_[1], vars_[2], funcs[0] = 1, 1, 1, 1
        else:
            factors = terms[k - 2]
            vars_[0] = funcs[0] = len(factors)
            vars_[1] = k
            for j, (col, code) in enumerate(factors):
                vars_[j + 2] = col
                funcs[j + 1] = code
        for j in range(columns + 2):
            lines += [str(vars_[j]), str(funcs[j])]
    return lines


def project(path, option, predictors, rows, names, models, formulas=(), combinations=False,
            col_count=None):
    """models: list of (F, terms) with terms a list of [(column, code), ...] for terms 2..P."""
    m_cols = predictors + 1
    rnd = random.Random(7)
    out = [str(VERSION), "0.05", "0", str(option), "FALSE", "FALSE", "FALSE", "FALSE",
           "TRUE" if combinations else "FALSE", "15", "1", "FALSE", "5", "4",
           str(m_cols), str(col_count or m_cols), str(rows), "0", "0", "0",
           str(max(len(t) + 2 for _, t in models))]
    out += names
    for i in range(rows):
        for c in range(predictors):
            out.append(str(rnd.randint(1, 9) + (i * (c + 3)) % 11))
    out.append("y")
    for i in range(rows):
        out.append(str(rnd.randint(1, 50) + i))
    out.append("FALSE")
    out.append(str(len(models)))
    for f, terms in models:
        p = len(terms) + 1
        out += [str(p), str(f), "0", "0"]
        out += term_lines(terms, m_cols)
        out += ["model"] * (p - f + 1)
        out += ["FALSE"] * (p - 1)
    out.append("-1")
    out.append(str(5 + len(formulas)))
    out += list(formulas)
    out.append("TRUE")
    with open(path, "w", encoding="utf-8", newline="\n") as fh:
        fh.write("\n".join(out) + "\n")


def function_file(path, columns, terms, pad_to=0):
    """terms: list of [(column, code), ...]; the file's M is `columns`."""
    p = len(terms) + 1
    lines = ["1", str(columns), str(p), "1"]
    lines += term_lines(terms, columns)
    text = "\r\n".join(lines) + "\r\n"
    if pad_to > len(text):
        text += "\r\n" * ((pad_to - len(text)) // 2)
    with open(path, "w", encoding="ascii", newline="") as fh:
        fh.write(text)


def main():
    # The folder is the one argument that is no flag, wherever it stands.
    folders = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(folders) != 1:
        print(__doc__)
        return 2
    out = folders[0]
    os.makedirs(out, exist_ok=True)
    if "--many" in sys.argv:
        write_many(out)
        return 0
    million = name_of(1_000_000, 1)

    project(os.path.join(out, "option6_127q.vmr"), 6, 1, 20, [million],
            [(1, [[(2, 6)]])] * 3, formulas=["+".join(["q"] * 127)])
    project(os.path.join(out, "long_48.vmr"), 0, 1, 100, [million],
            [(1, [[(2, code)] for code in range(48)])])

    project(os.path.join(out, "amplifier_90.vmr"), 0, 1, 100, [name_of(400_000, 4)],
            [(1, [[(2, k % 5), (2, (k + 1) % 5)] for k in range(90)])])

    # Combination columns: pairs (2, b) come first, 33..62, each holding column 2's name.
    names = [name_of(235_000, 2)] + ["x%d" % c for c in range(3, 33)]
    holding = list(range(33, 63))

    def model_of(factors, per_term=30):
        terms, cols = [], []
        for i in range(factors):
            cols.append((holding[i % len(holding)], 0))
            if len(cols) == per_term:
                terms.append(cols)
                cols = []
        if cols:
            terms.append(cols)
        return (1, terms)

    project(os.path.join(out, "combi_2000.vmr"), 0, 31, 100, names, [model_of(2000)],
            combinations=True, col_count=932)
    project(os.path.join(out, "combi_16000.vmr"), 0, 31, 220, names,
            [model_of(5334), model_of(5333), model_of(5333)], combinations=True, col_count=932)

    # The CSV and the function files over it (columns 1..M of the file: 1 the constant, 2 x1).
    rnd = random.Random(3)
    wide = "--wide" in sys.argv
    header = ["y", million] + [(name_of(200_000, 10 + c) if wide else "x%d" % c)
                               for c in range(3, 22)]
    with open(os.path.join(out, "long.csv"), "w", encoding="utf-8", newline="\n") as fh:
        fh.write(",".join(header) + "\n")
        for i in range(400):
            fh.write(",".join(str(v) for v in [i + rnd.randint(0, 9)] +
                              [rnd.randint(1, 30) + (i * (c + 2)) % 17 for c in range(20)]) + "\n")
    for count in (63, 250, 300):
        terms = [[(2, code % 5)] for code in range(count)]
        function_file(os.path.join(out, "terms_%d.mf0" % count), 2, terms)
        function_file(os.path.join(out, "terms_%d_padded.mf0" % count), 2, terms,
                      pad_to=32 * 1024 * 1024 - 64)
    function_file(os.path.join(out, "factors_63x20.mf0"), 21,
                  [[(2, (t + j) % 5) for j in range(20)] for t in range(63)])
    return 0


if __name__ == "__main__":
    sys.exit(main())
