#!/usr/bin/env bash
# Browser tests: Debian's Chromium (never a downloaded browser) driven by playwright-core against
# the release program build/zelqor. The packages install first; the tests then run with loopback
# as their only network (scripts/isolated.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root/e2e"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
"$root/scripts/isolated.sh" env PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm test --silent
