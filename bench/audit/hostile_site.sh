#!/usr/bin/env bash
# The hostile sites of hostile_site.py (pages full of distinct links, pages with a title of 4.8 MB,
# and a site whose pages cycle through thirteen hostile shapes) crawled by the release program and,
# beside it in the same run, by a reference build (ZELQOR_REFERENCE_BIN, e.g. main's commit built in
# a temporary worktree); then the URL shapes (amp, longurl, base, redirect, query, sitemap,
# canonical, paths), each with its long URLs at 2040 bytes (just within a 2048-byte URL limit: the most a
# crawl must still take) and at 60,000 bytes, with the single-page measurements of
# single_page_memory.py at both sizes; then two ordinary 1000-page runs in one process each, for
# the resident memory after runs. The reference crawls each hostile site for 100 pages and each URL
# shape for 50 unless ZELQOR_REFERENCE_PAGES says otherwise: at 1000 pages it may need gigabytes of
# memory and disk and many minutes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${ZELQOR_BIN:-$here/../../build/zelqor}"
reference=()
if [ -n "${ZELQOR_REFERENCE_BIN:-}" ]; then
  reference=("reference=$ZELQOR_REFERENCE_BIN")
fi
for site in links title mixed; do
  if [ ${#reference[@]} -gt 0 ]; then
    python3 "$here/hostile_site.py" "${reference[@]}" "this=$program" --site "$site" --pages "${ZELQOR_REFERENCE_PAGES:-100}"
  fi
  python3 "$here/hostile_site.py" "this=$program" --site "$site" --pages 1000
done
for site in amp longurl base redirect query sitemap canonical paths; do
  for url_bytes in 2040 60000; do
    if [ ${#reference[@]} -gt 0 ]; then
      python3 "$here/hostile_site.py" "${reference[@]}" "this=$program" --site "$site" --url-bytes "$url_bytes" \
        --pages "${ZELQOR_REFERENCE_PAGES:-50}"
    fi
    python3 "$here/hostile_site.py" "this=$program" --site "$site" --url-bytes "$url_bytes" --pages 1000
  done
done
python3 "$here/single_page_memory.py" "${reference[@]}" "this=$program" --url-bytes 2040 60000
python3 "$here/hostile_site.py" "${reference[@]}" "this=$program" --pages 1000 --site ordinary --runs 2
