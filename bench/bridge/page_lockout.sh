#!/usr/bin/env bash
# The page's get_run and list_runs on fresh connections beside 200 local clients that hold the page
# server's connections (page_lockout.py): the release program and, beside it in the same run, a
# reference build when ZELQOR_REFERENCE_BIN names one (e.g. main's commit built in a temporary
# directory). LOCKOUT_SECONDS sets how long each variant runs (default 20).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${ZELQOR_BIN:-$here/../../build/zelqor}"
programs=("this=$program")
if [ -n "${ZELQOR_REFERENCE_BIN:-}" ]; then
  programs=("reference=$ZELQOR_REFERENCE_BIN" "${programs[@]}")
fi
python3 "$here/page_lockout.py" --clients 200 --seconds "${LOCKOUT_SECONDS:-20}" "${programs[@]}"
