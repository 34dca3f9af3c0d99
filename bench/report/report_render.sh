#!/usr/bin/env bash
# The page's report views on a 1000-page run with 20,000 findings, in headless Chromium against the
# release program: selecting the run until its report is rendered, the first render of the Pages
# tab, and one sort toggle. Prints medians.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
program="${ZELQOR_BIN:-$root/build-bench/zelqor}"
[ -x "$program" ] || program="$root/build/zelqor"
if [ ! -d "$root/e2e/node_modules" ]; then
  (cd "$root/e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/report_render.mjs" "$program"
