#!/usr/bin/env bash
# Browser tests: Debian's Chromium (never a downloaded browser) driven by playwright-core against
# the release program build/zelqor.
set -euo pipefail
cd "$(dirname "$0")/../e2e"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm test --silent
