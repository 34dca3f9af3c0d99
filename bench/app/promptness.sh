#!/usr/bin/env bash
# How promptly the release program ends (SIGTERM) while each kind of work waits on a slow or
# silent server or fills a crawl batch against a 1 MiB robots.txt, the processor time a cancelled
# audit still uses during such a fill, and the processor time of whole 1000-page audits of the
# robots shapes (promptness.py); beside a reference build (ZELQOR_REFERENCE_BIN, e.g. main's
# commit built in a temporary worktree) when one is given, which may need minutes per case.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
programs=("this=${ZELQOR_BIN:-$here/../../build/zelqor}")
if [ -n "${ZELQOR_REFERENCE_BIN:-}" ]; then
  programs=("reference=$ZELQOR_REFERENCE_BIN" "${programs[@]}")
fi
python3 "$here/promptness.py" "${programs[@]}" --repeat "${PROMPTNESS_REPEAT:-3}"
