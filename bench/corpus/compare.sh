#!/usr/bin/env bash
# compare.sh BEFORE_BENCH AFTER_BENCH CORPUS_DIR [-j N] [--diffs N] [--only TEXT] [--no-project]
# Imports every file of the corpus with both velmora_bench binaries and lists what differs;
# exits 1 when some import differs. See README.md beside this script.
exec /usr/bin/python3 "$(dirname "$0")/compare.py" "$@"
