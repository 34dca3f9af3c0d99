#!/usr/bin/env python3
"""A stored run as sorted text, one fact a line, to diff the runs two programs stored.

Given a workspace database (a folder kept by hostile_site.py --keep holds
app.zelqor.desktop/zelq_audit.db, and the folder itself is accepted) and optionally a run id
(default: the latest site crawl), it prints the run's status, mode and scores, every column of its
pages but ids and times (sorted by url, then requested_url), each page's scores and sub-scores,
every finding keyed by its page URL (or "(site)"), the link rows (page url, to_url, link_type), or
only their count and digest with --links digest (the default above 200,000 rows), and the run's
evidence summary without its run id and average response time. Texts are written as JSON strings,
so a line never breaks.

Usage: dump_run.py WORKSPACE [--run ID] [--links all|digest|auto]
"""

import argparse
import hashlib
import json
import os
import sqlite3
import sys

WORKSPACE_FILE = os.path.join("app.zelqor.desktop", "zelq_audit.db")
# Columns that differ from one run to the next of the same site: row ids and clocks.
PAGE_COLUMNS_LEFT_OUT = {"id", "run_id", "crawled_at", "response_ms"}
RUN_COLUMNS_LEFT_OUT = {"id", "target_id", "created_at", "completed_at"}
EVIDENCE_KEYS_LEFT_OUT = {"run_id", "average_response_ms"}
LINK_ROWS_SHOWN = 200_000


def text(value) -> str:
    return json.dumps(value, ensure_ascii=False)


def print_lines(lines, out) -> None:
    for line in sorted(lines):
        print(line, file=out)


def columns_of(connection, table: str) -> list:
    return [row[1] for row in connection.execute(f"PRAGMA table_info({table})")]


def latest_site_crawl(connection) -> int:
    row = connection.execute("SELECT id FROM runs WHERE mode LIKE '%SiteCrawl%' ORDER BY id DESC LIMIT 1").fetchone()
    if row is None:
        raise SystemExit("no site crawl in this workspace")
    return row[0]


def dump(connection, run_id: int, links: str, out) -> None:
    run_columns = [c for c in columns_of(connection, "runs") if c not in RUN_COLUMNS_LEFT_OUT]
    run = connection.execute(f"SELECT {', '.join(run_columns)} FROM runs WHERE id = ?", (run_id,)).fetchone()
    if run is None:
        raise SystemExit(f"no run {run_id}")
    for name, value in zip(run_columns, run):
        print(f"run {name}={text(value)}", file=out)

    page_columns = [c for c in columns_of(connection, "pages") if c not in PAGE_COLUMNS_LEFT_OUT]
    pages = connection.execute(f"SELECT id, url, requested_url, {', '.join(page_columns)} FROM pages WHERE run_id = ?",
                               (run_id,)).fetchall()
    key_of = {}  # page id to its "url requested_url" key
    lines = []
    for page_id, url, requested, *values in pages:
        key = f"{text(url)} {text(requested)}"
        key_of[page_id] = key
        lines += [f"page {key} {name}={text(value)}" for name, value in zip(page_columns, values)
                  if name not in ("url", "requested_url")]
    print(f"pages count={len(pages)}", file=out)
    print_lines(lines, out)

    score_columns = [c for c in columns_of(connection, "page_scores") if c != "page_id"]
    scores = connection.execute(
        f"SELECT s.page_id, {', '.join('s.' + c for c in score_columns)} FROM page_scores s "
        "JOIN pages p ON p.id = s.page_id WHERE p.run_id = ?", (run_id,)).fetchall()
    lines = [f"score {key_of[page_id]} {name}={text(value)}"
             for page_id, *values in scores for name, value in zip(score_columns, values)]
    print(f"page_scores count={len(scores)}", file=out)
    print_lines(lines, out)

    findings = connection.execute(
        "SELECT p.url, f.code, f.severity, f.category, f.title, f.detail, f.recommendation, f.evidence "
        "FROM findings f LEFT JOIN pages p ON p.id = f.page_id WHERE f.run_id = ?", (run_id,)).fetchall()
    lines = [f"finding {text(url) if url is not None else '(site)'} " + " ".join(text(v) for v in rest)
             for url, *rest in findings]
    print(f"findings count={len(findings)}", file=out)
    print_lines(lines, out)

    rows = connection.execute(
        "SELECT p.url, l.to_url, l.link_type FROM page_links l JOIN pages p ON p.id = l.page_id WHERE l.run_id = ?",
        (run_id,)).fetchall()
    lines = sorted(f"link {text(url)} {text(to_url)} {text(link_type)}" for url, to_url, link_type in rows)
    digest = hashlib.sha256("\n".join(lines).encode()).hexdigest()
    print(f"links count={len(lines)} sha256={digest}", file=out)
    if links == "all" or (links == "auto" and len(lines) <= LINK_ROWS_SHOWN):
        print_lines(lines, out)

    row = connection.execute("SELECT summary FROM run_evidence WHERE run_id = ?", (run_id,)).fetchone()
    if row is None:
        print("evidence none", file=out)
    else:
        summary = json.loads(row[0])
        for key in EVIDENCE_KEYS_LEFT_OUT:
            summary.pop(key, None)
        print(f"evidence {json.dumps(summary, sort_keys=True, ensure_ascii=False)}", file=out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("workspace", help="zelq_audit.db, or a folder kept by hostile_site.py --keep")
    parser.add_argument("--run", type=int, help="run id (default: the latest site crawl)")
    parser.add_argument("--links", choices=["all", "digest", "auto"], default="auto")
    options = parser.parse_args()
    path = options.workspace
    if os.path.isdir(path):
        path = os.path.join(path, WORKSPACE_FILE)
    if not os.path.isfile(path):
        raise SystemExit(f"no workspace database at {path}")
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    run_id = options.run if options.run is not None else latest_site_crawl(connection)
    dump(connection, run_id, options.links, sys.stdout)


if __name__ == "__main__":
    sys.exit(main())
