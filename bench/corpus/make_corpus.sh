#!/usr/bin/env bash
# make_corpus.sh OUTDIR: writes the corpus of ordinary data files (see README.md beside this
# script). CORPUS_TOOLS=stdlib,pandas,R,libreoffice picks the writers (all by default).
exec /usr/bin/python3 "$(dirname "$0")/make_corpus.py" "$@"
