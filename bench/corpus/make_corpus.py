#!/usr/bin/python3
"""Writes a corpus of ordinary data files, as other programs write them, into OUTDIR.

Tools used when present: the Python csv module (always), pandas (CSV, XLSX through openpyxl,
XLS through xlwt), R (Rscript) and LibreOffice (soffice, headless). A tool that is missing is
reported and skipped. Every file is listed in OUTDIR/MANIFEST.tsv with the tool, encoding and
delimiter that made it. The output is the same from run to run (fixed seeds).

Usage: /usr/bin/python3 make_corpus.py OUTDIR
"""
import csv
import io
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

NBSP = "\u00a0"
# French typography sets a no-break space inside guillemets.
GUILL_OPEN, GUILL_CLOSE = "\u00ab" + NBSP, NBSP + "\u00bb"

# (name for file names, codec, BOM to put in front, description for the manifest)
ENCODINGS = [
    ("utf8", "utf-8", b"", "UTF-8"),
    ("utf8bom", "utf-8", b"\xef\xbb\xbf", "UTF-8 with BOM"),
    ("utf16le", "utf-16-le", b"\xff\xfe", "UTF-16 LE with BOM"),
    ("utf16be", "utf-16-be", b"\xfe\xff", "UTF-16 BE with BOM"),
    ("cp1252", "cp1252", b"", "Windows-1252"),
]

manifest = []  # (relative path, tool, encoding, delimiter, notes)
missing = []  # (tool, reason)


def note(out, path, tool, encoding, delimiter, notes=""):
    manifest.append((os.path.relpath(path, out), tool, encoding, delimiter, notes))


# ---------------------------------------------------------------- the tables


def fr_table(rows=24, seed=1):
    """Measurements with French headers, text cells with quotes, commas and newlines."""
    rnd = random.Random(seed)
    header = [
        "Température (°C)",
        "Pression " + GUILL_OPEN + "relative" + GUILL_CLOSE,
        "Débit à l\u2019entrée",
        "Coût (€)",
        "Cœur",
        "Catégorie",
        "Remarque",
    ]
    cats = ["Été", "Hiver", "Printemps", "Automne"]
    remarks = [
        "Mesure à vérifier",
        GUILL_OPEN + "Très bien" + GUILL_CLOSE + ", dit l\u2019opérateur",
        "Façade exposée, côté sud",
        "Première ligne\nseconde ligne",
        "\u201cguillemets anglais\u201d et \u2018simples\u2019",
        "",
        "Marque déposée®, prix 12,50 €",
        "Bœuf, œuvre, sœur",
    ]
    body = []
    for i in range(rows):
        t = round(rnd.uniform(-15, 35), 2)
        p = round(rnd.uniform(0.5, 3.0), 4)
        q = rnd.choice([1.5e-3, 2.25e-4, 3.1e2, 6.02e23, -4.5e-7]) * (1 + i / 10)
        cost = round(rnd.uniform(-100, 2500), 2)
        heart = rnd.randint(-50, 50)
        row = [t, p, q, cost, heart, rnd.choice(cats), remarks[i % len(remarks)]]
        if i % 7 == 3:
            row[1] = ""  # an empty cell
        body.append(row)
    return header, body


def de_table(rows=20, seed=2):
    """Measurements with German headers (umlauts, sharp s) and a text column."""
    rnd = random.Random(seed)
    header = ["Größe", "Länge (m)", "Gewicht äöü", "Straße", "Maß", "Öl ®", "Übergröße"]
    streets = ["Hauptstraße", "Bahnhofstraße 3, Köln", "Müllerweg", "Äußere Ringstraße"]
    body = []
    for i in range(rows):
        row = [
            i + 1,
            round(rnd.gauss(1.75, 0.1), 3),
            round(rnd.gauss(70, 12), 1),
            streets[i % len(streets)],
            "%.6e" % rnd.uniform(-1e-5, 1e-5),
            round(rnd.uniform(-3, 3), 5),
            rnd.choice(["ja", "nein", "„vielleicht“"]),
        ]
        body.append(row)
    return header, body


def numeric_table(rows=40, seed=3):
    """Plain numbers: x1, x2, y with negatives, exponents and a few empty cells."""
    rnd = random.Random(seed)
    header = ["x1", "x2", "x3", "y"]
    body = []
    for i in range(rows):
        x1 = round(rnd.uniform(0.1, 10), 6)
        x2 = round(rnd.uniform(-5, 5), 4)
        x3 = rnd.uniform(1e-6, 1e-3)
        y = 2.5 + 1.2 * x1 - 0.7 * x2 ** 2 + 300 * x3 + rnd.gauss(0, 0.1)
        body.append([x1, x2, x3, y])
    return header, body


def accent_numeric_table(rows=30, seed=4):
    """Numbers only, under accented names, so the columns are usable for a fit."""
    rnd = random.Random(seed)
    header = ["Rendement (%)", "Température", "Durée (h)", "Konzentration (µg/l)", "Maß €"]
    body = []
    for i in range(rows):
        a = round(rnd.uniform(20, 90), 3)
        b = round(rnd.uniform(-10, 40), 2)
        c = round(rnd.uniform(0.5, 48), 1)
        d = rnd.uniform(1e-4, 5e-2)
        e = round(a * 0.4 + b * 0.1 - c * 0.05 + rnd.gauss(0, 1), 4)
        body.append([e, a, b, c, d][:5])
    return header, body


def large_numeric_table(rows=2000, seed=5):
    rnd = random.Random(seed)
    header = ["t", "signal", "bruit", "sortie"]
    body = []
    for i in range(rows):
        t = i * 0.01
        s = math.sin(t) * 3
        n = rnd.gauss(0, 0.2)
        body.append([round(t, 2), s, n, s + n * 0.5 - 1e-3 * t])
    return header, body


def wide_table(rows=50, cols=40, seed=6):
    """Many columns, some of them sharing a name, as a merged export gives."""
    rnd = random.Random(seed)
    header = ["Mesure %d (µm)" % (c + 1) for c in range(cols)]
    header[5] = header[6] = "Höhe"
    body = [[round(rnd.gauss(c, 1 + c / 10), 4) for c in range(cols)] for _ in range(rows)]
    return header, body


TABLES = {
    "fr_mesures": fr_table,
    "de_messwerte": de_table,
    "numeric": numeric_table,
    "accents_numeric": accent_numeric_table,
}


# ---------------------------------------------------------------- Python csv module


def csv_text(header, body, delimiter, lineterminator="\r\n", quoting=csv.QUOTE_MINIMAL):
    buf = io.StringIO(newline="")
    w = csv.writer(buf, delimiter=delimiter, lineterminator=lineterminator, quoting=quoting)
    w.writerow(header)
    for row in body:
        w.writerow(row)
    return buf.getvalue()


def write_encoded(path, text, codec, bom):
    with open(path, "wb") as f:
        f.write(bom + text.encode(codec))


def make_stdlib(out):
    d = os.path.join(out, "stdlib")
    os.makedirs(d, exist_ok=True)
    for tname, make in TABLES.items():
        header, body = make()
        for ename, codec, bom, edesc in ENCODINGS:
            for delim, dname, ext in ((",", "comma", "csv"), ("\t", "tab", "txt")):
                path = os.path.join(d, "%s_%s_%s.%s" % (tname, dname, ename, ext))
                write_encoded(path, csv_text(header, body, delim), codec, bom)
                note(out, path, "python csv", edesc, dname, "CRLF, minimal quoting")
    # Variants of the writer's options, in UTF-8 and Windows-1252.
    header, body = fr_table()
    for ename, codec, bom, edesc in (ENCODINGS[0], ENCODINGS[4]):
        for variant, kw, ext in (
            ("lf", dict(lineterminator="\n"), "csv"),
            ("quoteall", dict(quoting=csv.QUOTE_ALL), "csv"),
            ("nonnumeric", dict(quoting=csv.QUOTE_NONNUMERIC), "csv"),
            ("semicolon", dict(delimiter=";"), "csv"),
            ("tab_lf", dict(delimiter="\t", lineterminator="\n"), "txt"),
        ):
            args = dict(delimiter=",")
            args.update(kw)
            path = os.path.join(d, "fr_mesures_%s_%s.%s" % (variant, ename, ext))
            write_encoded(path, csv_text(header, body, **args), codec, bom)
            note(out, path, "python csv", edesc, args["delimiter"].replace("\t", "tab"), variant)
    # Decimal commas with semicolons, as a French or German spreadsheet exports them.
    header, body = accent_numeric_table()
    body = [[("%s" % v).replace(".", ",") for v in row] for row in body]
    for ename, codec, bom, edesc in (ENCODINGS[0], ENCODINGS[1], ENCODINGS[4]):
        path = os.path.join(d, "accents_decimal_comma_semicolon_%s.csv" % ename)
        write_encoded(path, csv_text(header, body, ";"), codec, bom)
        note(out, path, "python csv", edesc, "semicolon", "decimal comma")
    # A larger plain file, a file with an accented name, and a file with an empty header cell.
    header, body = large_numeric_table()
    path = os.path.join(d, "large_numeric_comma_utf8.csv")
    write_encoded(path, csv_text(header, body, ","), "utf-8", b"")
    note(out, path, "python csv", "UTF-8", "comma", "%d rows" % len(body))
    header, body = accent_numeric_table()
    path = os.path.join(d, "données_été_comma_utf8.csv")
    write_encoded(path, csv_text(header, body, ","), "utf-8", b"")
    note(out, path, "python csv", "UTF-8", "comma", "accented file name")
    header, body = wide_table()
    for ename, codec, bom, edesc in (ENCODINGS[0], ENCODINGS[4]):
        path = os.path.join(d, "wide_comma_%s.csv" % ename)
        write_encoded(path, csv_text(header, body, ","), codec, bom)
        note(out, path, "python csv", edesc, "comma", "40 columns, a name twice")
    header, body = numeric_table()
    path = os.path.join(d, "numeric_empty_header_cell_utf8.csv")
    write_encoded(path, csv_text(["", *header[1:]], body, ","), "utf-8", b"")
    note(out, path, "python csv", "UTF-8", "comma", "first header cell empty")


# ---------------------------------------------------------------- pandas


def make_pandas(out):
    try:
        import pandas as pd
    except ImportError as e:
        missing.append(("pandas", str(e)))
        return None
    import warnings

    warnings.simplefilter("ignore")  # the xlwt writer is deprecated, and says so
    d = os.path.join(out, "pandas")
    os.makedirs(d, exist_ok=True)
    frames = {}
    for tname, make in TABLES.items():
        header, body = make()
        frames[tname] = pd.DataFrame(body, columns=header).replace("", None)
    # pandas names UTF-16 "utf-16" (LE with BOM here); BE with a BOM it cannot write itself.
    pd_encodings = [
        ("utf8", "utf-8", "UTF-8"),
        ("utf8bom", "utf-8-sig", "UTF-8 with BOM"),
        ("utf16", "utf-16", "UTF-16 LE with BOM"),
        ("cp1252", "cp1252", "Windows-1252"),
    ]
    for tname, df in frames.items():
        for ename, codec, edesc in pd_encodings:
            path = os.path.join(d, "%s_comma_%s.csv" % (tname, ename))
            df.to_csv(path, index=False, encoding=codec)
            note(out, path, "pandas to_csv", edesc, "comma", "index=False")
            path = os.path.join(d, "%s_tab_%s.txt" % (tname, ename))
            df.to_csv(path, sep="\t", index=False, encoding=codec)
            note(out, path, "pandas to_csv", edesc, "tab", "index=False")
        # UTF-16 BE with a BOM: pandas' text, encoded by hand.
        path = os.path.join(d, "%s_comma_utf16be.csv" % tname)
        write_encoded(path, df.to_csv(index=False), "utf-16-be", b"\xfe\xff")
        note(out, path, "pandas to_csv", "UTF-16 BE with BOM", "comma", "index=False")
    header, body = wide_table()
    wide = pd.DataFrame(body, columns=header)
    path = os.path.join(d, "wide_comma_utf8bom.csv")
    wide.to_csv(path, index=False, encoding="utf-8-sig")
    note(out, path, "pandas to_csv", "UTF-8 with BOM", "comma", "40 columns, a name twice")
    # The index written as the first column (its header cell empty), NaN written as "NaN".
    df = frames["numeric"].copy()
    df.iloc[3, 1] = float("nan")
    df.iloc[7, 2] = float("nan")
    for ename, codec, edesc in (pd_encodings[0], pd_encodings[3]):
        path = os.path.join(d, "numeric_with_index_%s.csv" % ename)
        df.to_csv(path, encoding=codec)
        note(out, path, "pandas to_csv", edesc, "comma", "index=True, NaN as empty")
        path = os.path.join(d, "numeric_nan_rep_%s.csv" % ename)
        df.to_csv(path, index=False, encoding=codec, na_rep="NaN")
        note(out, path, "pandas to_csv", edesc, "comma", "na_rep=NaN")
    path = os.path.join(d, "fr_mesures_decimal_comma_semicolon_cp1252.csv")
    frames["fr_mesures"].to_csv(path, sep=";", decimal=",", index=False, encoding="cp1252")
    note(out, path, "pandas to_csv", "Windows-1252", "semicolon", "decimal=','")
    path = os.path.join(d, "accents_numeric_float_format_utf8.csv")
    frames["accents_numeric"].to_csv(path, index=False, float_format="%.3e")
    note(out, path, "pandas to_csv", "UTF-8", "comma", "float_format=%.3e")

    sheets = [
        ("Mesures été", frames["fr_mesures"]),
        ("Messwerte Größe", frames["de_messwerte"]),
        ("numeric", frames["numeric"]),
        ("Données", frames["accents_numeric"]),
    ]
    try:
        import openpyxl  # noqa: F401

        path = os.path.join(d, "workbook_four_sheets.xlsx")
        with pd.ExcelWriter(path, engine="openpyxl") as w:
            for name, df in sheets:
                df.to_excel(w, sheet_name=name, index=False)
        note(out, path, "pandas to_excel (openpyxl)", "xlsx", "-", "4 sheets")
        path = os.path.join(d, "workbook_with_index.xlsx")
        with pd.ExcelWriter(path, engine="openpyxl") as w:
            for name, df in sheets[2:]:
                df.to_excel(w, sheet_name=name)
        note(out, path, "pandas to_excel (openpyxl)", "xlsx", "-", "2 sheets, index column")
        for tname, df in frames.items():
            path = os.path.join(d, "%s.xlsx" % tname)
            df.to_excel(path, index=False, engine="openpyxl")
            note(out, path, "pandas to_excel (openpyxl)", "xlsx", "-", "1 sheet")
        path = os.path.join(d, "wide.xlsx")
        wide.to_excel(path, index=False, engine="openpyxl")
        note(out, path, "pandas to_excel (openpyxl)", "xlsx", "-", "40 columns, a name twice")
        path = os.path.join(d, "large_numeric.xlsx")
        header, body = large_numeric_table(rows=1500)
        pd.DataFrame(body, columns=header).to_excel(path, index=False, engine="openpyxl")
        note(out, path, "pandas to_excel (openpyxl)", "xlsx", "-", "1500 rows")
    except ImportError as e:
        missing.append(("openpyxl", str(e)))
    try:
        import xlwt  # noqa: F401

        path = os.path.join(d, "workbook_four_sheets.xls")
        with pd.ExcelWriter(path, engine="xlwt") as w:
            for name, df in sheets:
                df.to_excel(w, sheet_name=name, index=False)
        note(out, path, "pandas to_excel (xlwt)", "xls BIFF8", "-", "4 sheets")
        for tname, df in frames.items():
            path = os.path.join(d, "%s.xls" % tname)
            df.to_excel(path, index=False, engine="xlwt")
            note(out, path, "pandas to_excel (xlwt)", "xls BIFF8", "-", "1 sheet")
    except ImportError as e:
        missing.append(("xlwt", str(e)))
    try:
        import xlsxwriter  # noqa: F401

        path = os.path.join(d, "workbook_four_sheets_xlsxwriter.xlsx")
        with pd.ExcelWriter(path, engine="xlsxwriter") as w:
            for name, df in sheets:
                df.to_excel(w, sheet_name=name, index=False)
        note(out, path, "pandas to_excel (xlsxwriter)", "xlsx", "-", "4 sheets")
        path = os.path.join(d, "fr_mesures_xlsxwriter.xlsx")
        frames["fr_mesures"].to_excel(path, index=False, engine="xlsxwriter")
        note(out, path, "pandas to_excel (xlsxwriter)", "xlsx", "-", "1 sheet")
    except ImportError as e:
        missing.append(("xlsxwriter", str(e)))
    try:
        import openpyxl

        # Written by openpyxl itself: formulas are stored without a computed value.
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "Données"
        ws.append(["Durée (h)", "Température", "Produit = 2·x"])
        for i in range(1, 21):
            ws.append([i * 0.5, round(20 + 3.5 * math.sin(i), 3), "=2*A%d" % (i + 1)])
        second = wb.create_sheet("Größe")
        second.append(["Länge", "Maß"])
        for i in range(1, 11):
            second.append([i, i * i - 0.25])
        wb.active = 1
        path = os.path.join(d, "openpyxl_formulas_active_second.xlsx")
        wb.save(path)
        note(out, path, "openpyxl", "xlsx", "-", "formulas without values, 2nd sheet active")

        # Number formats as a spreadsheet user sets them: dates, percentages, currency.
        import datetime

        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "Relevés"
        ws.append(["Date", "Taux (%)", "Montant (€)", "Température", "Validé"])
        for i in range(15):
            ws.append([datetime.date(2024, 1, 1) + datetime.timedelta(days=7 * i),
                       0.015 * i - 0.05, 1234.5 - 97.25 * i, round(4 + 1.7 * math.cos(i), 2),
                       i % 3 != 0])
        for row in ws.iter_rows(min_row=2):
            row[1].number_format = "0.00%"
            row[2].number_format = "#,##0.00 [$€-40C]"
        path = os.path.join(d, "openpyxl_number_formats.xlsx")
        wb.save(path)
        note(out, path, "openpyxl", "xlsx", "-", "dates, percent, currency, booleans")
    except ImportError:
        pass
    return frames


# ---------------------------------------------------------------- R

R_SCRIPT = r"""
out <- commandArgs(trailingOnly = TRUE)[1]
f <- function(name) file.path(out, name)
fr <- data.frame(
  "Temp\u00e9rature" = c(12.5, -3.25, 20.125, 1.5e-3, 7),
  "Dur\u00e9e (h)" = c(1, 2.5, NA, 4e2, -5),
  "Gr\u00f6\u00dfe" = c(1.71, 1.82, 1.65, 1.9, 1.77),
  "Stra\u00dfe" = c("Hauptstra\u00dfe", "M\u00fcllerweg, 3", "\u00c4u\u00dfere Ring", "Bahnhof", NA),
  "Cat\u00e9gorie" = c("\u00c9t\u00e9", "Hiver", "Printemps \u00e0 l'est", "Automne", "\u00c9t\u00e9"),
  check.names = FALSE, stringsAsFactors = FALSE)
fr_num <- fr[, c(1, 2, 3)]
euro <- data.frame("Co\u00fbt (\u20ac)" = c(10.5, -2, 3e-4), "C\u0153ur" = c(1, 2, 3.5),
                   check.names = FALSE)
w <- function(expr, name, tool, enc, delim, notes) {
  ok <- tryCatch({ expr; TRUE }, error = function(e) { message(name, ": ", conditionMessage(e)); FALSE })
  if (ok) cat(name, tool, enc, delim, notes, sep = "\t", file = f("R_MANIFEST.tsv"), append = TRUE)
  if (ok) cat("\n", file = f("R_MANIFEST.tsv"), append = TRUE)
}
for (e in list(c("UTF-8", "utf8"), c("latin1", "latin1"), c("CP1252", "cp1252"),
               c("UTF-16LE", "utf16le"))) {
  enc <- e[1]; tag <- e[2]
  w(write.csv(mtcars, f(paste0("mtcars_", tag, ".csv")), fileEncoding = enc),
    paste0("mtcars_", tag, ".csv"), "R write.csv", enc, "comma", "row names")
  w(write.csv(iris, f(paste0("iris_", tag, ".csv")), row.names = FALSE, fileEncoding = enc),
    paste0("iris_", tag, ".csv"), "R write.csv", enc, "comma", "factor column")
  w(write.csv(airquality, f(paste0("airquality_", tag, ".csv")), row.names = FALSE, fileEncoding = enc),
    paste0("airquality_", tag, ".csv"), "R write.csv", enc, "comma", "NA cells")
  w(write.table(airquality, f(paste0("airquality_tab_", tag, ".txt")), sep = "\t", row.names = FALSE,
                fileEncoding = enc),
    paste0("airquality_tab_", tag, ".txt"), "R write.table", enc, "tab", "NA cells, quoted names")
  w(write.csv(fr, f(paste0("fr_de_", tag, ".csv")), row.names = FALSE, fileEncoding = enc),
    paste0("fr_de_", tag, ".csv"), "R write.csv", enc, "comma", "accented names and text")
  w(write.table(fr_num, f(paste0("fr_de_numeric_tab_", tag, ".txt")), sep = "\t", quote = FALSE,
                row.names = FALSE, fileEncoding = enc),
    paste0("fr_de_numeric_tab_", tag, ".txt"), "R write.table", enc, "tab", "quote=FALSE")
}
for (e in list(c("UTF-8", "utf8"), c("CP1252", "cp1252"), c("UTF-16LE", "utf16le"))) {
  enc <- e[1]; tag <- e[2]
  w(write.csv(euro, f(paste0("euro_oe_", tag, ".csv")), row.names = FALSE, fileEncoding = enc),
    paste0("euro_oe_", tag, ".csv"), "R write.csv", enc, "comma", "euro sign and oe")
}
w(write.csv2(fr_num, f("fr_de_csv2_cp1252.csv"), row.names = FALSE, fileEncoding = "CP1252"),
  "fr_de_csv2_cp1252.csv", "R write.csv2", "CP1252", "semicolon", "decimal comma")
w(write.table(mtcars, f("mtcars_space.txt"), quote = FALSE),
  "mtcars_space.txt", "R write.table", "native (UTF-8)", "space", "row names, header one short")
w(write.table(iris, f("iris_tab_noquote_crlf.txt"), sep = "\t", quote = FALSE, row.names = FALSE,
              eol = "\r\n"),
  "iris_tab_noquote_crlf.txt", "R write.table", "native (UTF-8)", "tab", "CRLF, quote=FALSE")
big <- data.frame(x = seq(0, 20, by = 0.01))
big$y <- exp(-big$x / 5) * cos(big$x) + 1e-3 * big$x
w(write.csv(big, f("decay_utf8.csv"), row.names = FALSE),
  "decay_utf8.csv", "R write.csv", "native (UTF-8)", "comma", "2001 rows")
"""


def make_r(out):
    rscript = shutil.which("Rscript")
    if not rscript:
        missing.append(("R", "Rscript not found"))
        return
    d = os.path.join(out, "R")
    os.makedirs(d, exist_ok=True)
    with tempfile.NamedTemporaryFile("w", suffix=".R", delete=False, encoding="utf-8") as t:
        t.write(R_SCRIPT)
    try:
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        r = subprocess.run([rscript, "--vanilla", t.name, d], env=env, capture_output=True,
                           text=True, timeout=300)
        if r.returncode != 0 or r.stderr.strip():
            sys.stderr.write("R: " + r.stderr)
    finally:
        os.unlink(t.name)
    rm = os.path.join(d, "R_MANIFEST.tsv")
    if os.path.exists(rm):
        with open(rm, encoding="utf-8") as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == 5:
                    note(out, os.path.join(d, parts[0]), *parts[1:])
        os.unlink(rm)


# ---------------------------------------------------------------- LibreOffice

# CSV filter options: field separator, text delimiter, character set (LibreOffice's own numbers:
# 1 Windows-1252, 76 UTF-8, 65535 UTF-16), first line.
LO_CHARSETS = [("cp1252", "1", "Windows-1252"), ("utf8", "76", "UTF-8"),
               ("utf16le", "65535", "UTF-16 LE with BOM")]


def soffice(work, fmt, outdir, files, infilter=None):
    """One Calc run converts every file given (a start of Calc costs seconds)."""
    exe = shutil.which("soffice") or shutil.which("libreoffice")
    cmd = [exe, "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
           "--norestore"]
    if infilter:
        cmd.append("--infilter=" + infilter)
    cmd += ["--convert-to", fmt, "--outdir", outdir] + files
    r = subprocess.run(cmd, cwd=work, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        sys.stderr.write("LibreOffice %s: %s%s" % (fmt, r.stdout, r.stderr))


def make_libreoffice(out):
    if not (shutil.which("soffice") or shutil.which("libreoffice")):
        missing.append(("LibreOffice", "soffice not found"))
        return
    d = os.path.join(out, "libreoffice")
    os.makedirs(d, exist_ok=True)
    work = tempfile.mkdtemp(prefix="corpus_lo_")

    def take(src, name, encoding, delimiter, notes):
        if os.path.exists(src):
            dst = os.path.join(d, name)
            shutil.move(src, dst)
            note(out, dst, "LibreOffice Calc", encoding, delimiter, notes)
        else:
            sys.stderr.write("LibreOffice wrote no %s\n" % name)

    try:
        # Sources: UTF-8 CSVs from the csv module, read by Calc's CSV filter.
        srcs = []
        for tname, make in TABLES.items():
            header, body = make()
            p = os.path.join(work, tname + ".csv")
            write_encoded(p, csv_text(header, body, ","), "utf-8", b"")
            srcs.append(p)
        rfile = os.path.join(out, "R", "airquality_utf8.csv")
        infilter = "CSV:44,34,76,1"
        for fmt, ext, desc in (("xlsx:Calc MS Excel 2007 XML", "xlsx", "xlsx"),
                               ("xls:MS Excel 97", "xls", "xls BIFF8")):
            od = os.path.join(work, ext)
            soffice(work, fmt, od, srcs, infilter)
            for tname in TABLES:
                take(os.path.join(od, "%s.%s" % (tname, ext)), "%s.%s" % (tname, ext), desc, "-",
                     "from UTF-8 CSV")
        if os.path.exists(rfile):
            shutil.copy(rfile, os.path.join(work, "airquality_r.csv"))
            soffice(work, "xls:MS Excel 97", os.path.join(work, "r"),
                    [os.path.join(work, "airquality_r.csv")], infilter)
            take(os.path.join(work, "r", "airquality_r.xls"), "airquality_r.xls", "xls BIFF8",
                 "-", "from R CSV, NA as text")
        # From the workbooks back to text, in each character set, comma and tab.
        books = [os.path.join(d, t + ".xlsx") for t in TABLES if os.path.exists(
            os.path.join(d, t + ".xlsx"))]
        for cname, cs, cdesc in LO_CHARSETS:
            for sep, dname, ext in (("44", "comma", "csv"), ("9", "tab", "txt")):
                od = os.path.join(work, "%s_%s" % (cname, dname))
                soffice(work, "%s:Text - txt - csv (StarCalc):%s,34,%s" % (ext, sep, cs), od, books)
                for b in books:
                    t = os.path.splitext(os.path.basename(b))[0]
                    take(os.path.join(od, "%s.%s" % (t, ext)),
                         "%s_%s_%s.%s" % (t, dname, cname, ext), cdesc, dname, "from xlsx")
        # Several sheets: pandas' four-sheet workbook saved again by Calc as xlsx and xls.
        multi = os.path.join(out, "pandas", "workbook_four_sheets.xlsx")
        if os.path.exists(multi):
            src_in = os.path.join(work, "calc_four_sheets.xlsx")
            shutil.copy(multi, src_in)
            for fmt, ext, desc in (("xls:MS Excel 97", "xls", "xls BIFF8"),
                                   ("xlsx:Calc MS Excel 2007 XML", "xlsx", "xlsx")):
                od = os.path.join(work, "multi_" + ext)
                soffice(work, fmt, od, [src_in])
                take(os.path.join(od, "calc_four_sheets." + ext), "calc_four_sheets." + ext,
                     desc, "-", "4 sheets, from pandas xlsx")
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------- main


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_corpus.py OUTDIR")
    out = os.path.abspath(sys.argv[1])
    os.makedirs(out, exist_ok=True)
    only = set(filter(None, os.environ.get("CORPUS_TOOLS", "stdlib,pandas,R,libreoffice")
                      .split(",")))
    if "stdlib" in only:
        make_stdlib(out)
    if "pandas" in only:
        make_pandas(out)
    if "R" in only:
        make_r(out)
    if "libreoffice" in only:
        make_libreoffice(out)
    # A run with some of the writers keeps the other writers' lines.
    mpath = os.path.join(out, "MANIFEST.tsv")
    made = {m[0] for m in manifest}
    if os.path.exists(mpath):
        with open(mpath, encoding="utf-8") as f:
            for line in list(f)[1:]:
                row = tuple(line.rstrip("\n").split("\t"))
                if len(row) == 5 and row[0] not in made and os.path.exists(
                        os.path.join(out, row[0])):
                    manifest.append(row)
    with open(mpath + ".tmp", "w", encoding="utf-8") as f:
        f.write("file\ttool\tencoding\tdelimiter\tnotes\n")
        for row in sorted(manifest):
            f.write("\t".join(row) + "\n")
    os.replace(mpath + ".tmp", mpath)
    big = [m[0] for m in manifest if os.path.getsize(os.path.join(out, m[0])) > 200 * 1024]
    by_tool = {}
    for m in manifest:
        by_tool[m[1]] = by_tool.get(m[1], 0) + 1
    for tool, n in sorted(by_tool.items()):
        print("%4d  %s" % (n, tool))
    print("%4d  files in %s" % (len(manifest), out))
    for tool, why in missing:
        print("missing: %s (%s)" % (tool, why))
    for b in big:
        print("over 200 KB: " + b)


if __name__ == "__main__":
    main()
