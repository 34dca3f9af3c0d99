#!/usr/bin/env bash
# The site list of workspaces that years of audits have filled (one site with 1 to 4000 runs; 300
# sites with 10,050 runs), a 300-page audit beside the page's polling with 4000 runs of another
# site in the workspace, and whether the list replies on the big workspace equal a reference
# build's (site_list_scale.py); beside a reference build (ZELQOR_REFERENCE_BIN, e.g. main's commit
# built in a temporary worktree) when one is given. The big workspace takes about 2 GB of disk.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
programs=("this=${ZELQOR_BIN:-$here/../../build/zelqor}")
if [ -n "${ZELQOR_REFERENCE_BIN:-}" ]; then
  programs=("reference=$ZELQOR_REFERENCE_BIN" "${programs[@]}")
fi
python3 "$here/site_list_scale.py" "${programs[@]}"
