#!/usr/bin/python3
"""Imports every file of a corpus with two velmora_bench binaries and reports what differs.

For each .csv/.txt/.xlsx/.xls file under CORPUS_DIR: `import --data FILE` with both binaries
(and `--sheet N` for every sheet of a workbook), compared byte for byte (exit code, stdout,
stderr). Then, with the AFTER binary, `project --save` of the imported data (Y the first usable
column, every other usable column a predictor) and `project --load` of the file it wrote: a
file the program wrote and cannot open again, or opens with other rows, columns or model, is
reported.

Usage: compare.py BEFORE_BENCH AFTER_BENCH CORPUS_DIR [-j N] [--diffs N] [--only TEXT]
                  [--no-project]
"""
import argparse
import concurrent.futures
import difflib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata

EXTENSIONS = (".csv", ".txt", ".xlsx", ".xls")
WORKBOOKS = (".xlsx", ".xls")


def run(cmd, timeout):
    try:
        r = subprocess.run(cmd, capture_output=True, timeout=timeout)
        return r.returncode, r.stdout, r.stderr
    except subprocess.TimeoutExpired:
        return "timeout", b"", b""
    except OSError as e:
        return "oserror", b"", str(e).encode()


def parse(stdout):
    # Numbers kept as their text: the harness prints more digits than a double holds.
    try:
        return json.loads(stdout.decode("utf-8", "surrogateescape"), parse_float=Number,
                          parse_int=Number)
    except ValueError:
        return None


class Number(str):
    """A JSON number kept exactly as printed (never equal to a string of the same text)."""

    def __eq__(self, other):
        return isinstance(other, Number) and str.__eq__(self, other)

    def __ne__(self, other):
        return not self.__eq__(other)

    __hash__ = str.__hash__


def dumps(value):
    if isinstance(value, Number):
        return str(value)
    if isinstance(value, list):
        return "[" + ", ".join(dumps(v) for v in value) + "]"
    if isinstance(value, dict):
        return "{" + ", ".join(json.dumps(k, ensure_ascii=False) + ": " + dumps(v)
                               for k, v in value.items()) + "}"
    # No-break and other invisible characters shown as escapes, so a change to them shows.
    return "".join(c if c == " " or unicodedata.category(c) not in ("Zs", "Zl", "Zp", "Cc", "Cf")
                   else "\\u%04x" % ord(c) for c in json.dumps(value, ensure_ascii=False))


def show(text):
    return text.decode("utf-8", "backslashreplace") if isinstance(text, bytes) else str(text)


def pretty(result):
    """One line per key and per row of values, so a unified diff points at what changed."""
    rc, out, err = result
    lines = ["exit: %s" % rc]
    for line in show(err).splitlines():
        lines.append("stderr: " + line)
    j = parse(out)
    if j is None or not isinstance(j, dict):
        lines += ["stdout: " + line for line in show(out).splitlines()]
        return lines
    for key, value in j.items():
        if key == "seconds":  # a project's timing, different on every run
            continue
        if key == "values" and isinstance(value, list):
            lines.append("values: %d rows" % len(value))
            for i, row in enumerate(value):
                lines.append("  row %d: %s" % (i + 1, dumps(row)))
        elif key == "names" and isinstance(value, list):
            for i, name in enumerate(value):
                lines.append("name %d: %s" % (i + 1, dumps(name)))
        else:
            lines.append("%s: %s" % (key, dumps(value)))
    return [show(line.encode("utf-8", "surrogateescape")) for line in lines]


def what_differs(before, after):
    if before[0] != after[0]:
        return "exit %s -> %s" % (before[0], after[0])
    jb, ja = parse(before[1]), parse(after[1])
    parts = []
    if isinstance(jb, dict) and isinstance(ja, dict):
        for key in list(dict.fromkeys(list(jb) + list(ja))):
            if jb.get(key) != ja.get(key):
                parts.append(key)
    elif before[1] != after[1]:
        parts.append("stdout")
    if before[2] != after[2]:
        parts.append("stderr")
    return ", ".join(parts) or "bytes"


def first_usable(j):
    """The first usable column and whether another one is left for a predictor."""
    if not isinstance(j, dict):
        return None
    names, usable = j.get("names") or [], j.get("usable") or []
    good = [n for n, u in zip(names, usable) if u]
    return good[0] if len(good) >= 2 else None


def model_view(j):
    """What a project must give back: the data's size and the model list (no timing)."""
    if not isinstance(j, dict):
        return None
    return {k: v for k, v in j.items() if k != "seconds"}


def check_file(path, args, tmp, index):
    data = ["--data", path]
    import_cmd = lambda exe, extra: [exe, "import"] + data + extra  # noqa: E731
    targets = [("", [])]
    results = []  # (sheet label, before, after)
    b = run(import_cmd(args.before, []), args.timeout)
    a = run(import_cmd(args.after, []), args.timeout)
    results.append(("", b, a))
    if path.lower().endswith(WORKBOOKS):
        count = 0
        for r in (b, a):
            j = parse(r[1])
            if isinstance(j, dict) and isinstance(j.get("sheets"), list):
                count = max(count, len(j["sheets"]))
        for k in range(count):
            extra = ["--sheet", str(k)]
            targets.append((str(k), extra))
            results.append((str(k), run(import_cmd(args.before, extra), args.timeout),
                            run(import_cmd(args.after, extra), args.timeout)))

    problems = []  # (sheet label, kind, detail)
    tried = 0
    if not args.no_project:
        # A project the after build writes must open in it; so must one the before build
        # writes (files already stored keep opening).
        for writer, who, pick in ((args.after, "", 2), (args.before, "before's ", 1)):
            seen = set()
            for (label, extra), result in zip(targets, results):
                imported = result[pick]
                if imported[0] != 0 or imported[1] in seen:
                    continue
                seen.add(imported[1])
                y = first_usable(parse(imported[1]))
                if y is None:
                    continue
                tried += 1
                vmr = os.path.join(tmp, "p%d_%s_%d.vmr" % (index, label or "d", pick))
                s = run([writer, "project", "--save", vmr] + data + extra + ["--y", y],
                        args.timeout)
                if s[0] != 0 or not os.path.exists(vmr):
                    problems.append((label, who + "project not written",
                                     show(s[2]).strip() or "no file"))
                    continue
                ld = run([args.after, "project", "--load", vmr], args.timeout)
                if ld[0] != 0:
                    problems.append((label, who + "project cannot be opened",
                                     show(ld[2]).strip()))
                elif model_view(parse(s[1])) != model_view(parse(ld[1])):
                    problems.append((label, who + "project opens differently",
                                     "\n".join(difflib.unified_diff(
                                         pretty((0, s[1], b"")), pretty((0, ld[1], b"")),
                                         "saved", "opened", lineterm="", n=1))))
                os.unlink(vmr)
    return path, results, problems, tried


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("before")
    p.add_argument("after")
    p.add_argument("corpus")
    p.add_argument("-j", "--jobs", type=int, default=2, help="files at a time (default 2)")
    p.add_argument("--diffs", type=int, default=5, help="unified diffs to print (default 5)")
    p.add_argument("--diff-lines", type=int, default=40, help="lines per diff (default 40)")
    p.add_argument("--timeout", type=float, default=120, help="seconds per run (default 120)")
    p.add_argument("--no-project", action="store_true", help="skip the project save/open check")
    p.add_argument("--only", metavar="TEXT", help="only the files whose path holds TEXT")
    args = p.parse_args()
    for exe in (args.before, args.after):
        if not (os.path.isfile(exe) and os.access(exe, os.X_OK)):
            sys.exit("not an executable: " + exe)
    args.before, args.after = os.path.abspath(args.before), os.path.abspath(args.after)
    sys.stdout.reconfigure(errors="backslashreplace")

    files = []
    for root, dirs, names in os.walk(args.corpus):
        dirs.sort()
        for n in sorted(names):
            f = os.path.join(root, n)
            if n.lower().endswith(EXTENSIONS) and (not args.only or args.only in
                                                   os.path.relpath(f, args.corpus)):
                files.append(f)
    if not files:
        sys.exit("no .csv, .txt, .xlsx or .xls files under " + args.corpus +
                 (" whose path holds " + args.only if args.only else ""))

    tmp = tempfile.mkdtemp(prefix="velmora_corpus_%d_" % os.getpid())
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            done = list(pool.map(lambda ip: check_file(ip[1], args, tmp, ip[0]),
                                 enumerate(files)))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    rel = lambda f: os.path.relpath(f, args.corpus)  # noqa: E731
    differ, same, refused_both = [], 0, 0
    for path, results, _, _ in done:
        for label, b, a in results:
            if b == a:
                same += 1
                refused_both += b[0] != 0
            else:
                differ.append((rel(path), label, b, a))

    print("import: %d files, %d runs (workbooks once per sheet too)" %
          (len(files), sum(len(r) for _, r, _, _ in done)))
    if differ:
        w = max(len(f) for f, *_ in differ)
        print("\n%-*s  %-5s  %s" % (w, "file", "sheet", "differs in"))
        for f, label, b, a in differ:
            print("%-*s  %-5s  %s" % (w, f, label or "-", what_differs(b, a)))
    print("\n%d identical (%d of them refused by both alike), %d differ" %
          (same, refused_both, len(differ)))
    if differ:
        kinds = {}
        for _, _, b, a in differ:
            for k in what_differs(b, a).split(", "):
                kinds[k] = kinds.get(k, 0) + 1
        print("differences by kind: " + ", ".join("%s %d" % kv for kv in sorted(kinds.items())))
    shown = set()  # a workbook's active sheet is read twice (with and without --sheet)
    for f, label, b, a in differ:
        if len(shown) >= args.diffs or (f, b, a) in shown:
            continue
        shown.add((f, b, a))
        print("\n--- before %s%s" % (f, " --sheet " + label if label else ""))
        d = list(difflib.unified_diff(pretty(b), pretty(a), "before", "after", lineterm="", n=2))
        print("\n".join(d[2:2 + args.diff_lines]))
        if len(d) > 2 + args.diff_lines:
            print("... (%d more diff lines)" % (len(d) - 2 - args.diff_lines))

    if not args.no_project:
        problems = [(rel(path), label, kind, detail)
                    for path, _, probs, _ in done for label, kind, detail in probs]
        print("\nprojects saved by each build and opened by the after build: %d saved, "
              "%d problems" % (sum(t for *_, t in done), len(problems)))
        for f, label, kind, detail in problems:
            print("%s%s: %s" % (f, " --sheet " + label if label else "", kind))
            for line in detail.splitlines()[:args.diff_lines]:
                print("    " + line)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
