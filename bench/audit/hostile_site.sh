#!/usr/bin/env bash
# The hostile site of hostile_site.py crawled by the release program and, beside it in the same run,
# by a reference build (ZELQOR_REFERENCE_BIN, e.g. main's commit built in a temporary worktree);
# then two ordinary 1000-page runs in one process each, for the resident memory after runs.
# The reference crawls the hostile site for 100 pages only unless ZELQOR_REFERENCE_PAGES says
# otherwise: at 1000 pages it needs gigabytes of memory and disk and many minutes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${ZELQOR_BIN:-$here/../../build/zelqor}"
reference=()
if [ -n "${ZELQOR_REFERENCE_BIN:-}" ]; then
  reference=("reference=$ZELQOR_REFERENCE_BIN")
  python3 "$here/hostile_site.py" "${reference[@]}" "this=$program" --pages "${ZELQOR_REFERENCE_PAGES:-100}"
fi
python3 "$here/hostile_site.py" "this=$program" --pages 1000
python3 "$here/hostile_site.py" "${reference[@]}" "this=$program" --pages 1000 --ordinary --runs 2
