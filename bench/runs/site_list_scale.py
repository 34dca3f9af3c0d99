#!/usr/bin/env python3
"""The site list and the page's polling on workspaces that years of audits have filled, through
`zelqor --serve`, for every program given.

Each workspace is made by the program itself (started once on an empty XDG_DATA_HOME and
stopped), then filled with plain SQL while it is stopped, as runs leave their rows:
- scale: one site with N runs (--site-runs, default 1 250 500 1000 2000 4000) and nothing else;
  `list_sites` is timed as the best of 3 calls after a restart;
- year: 300 sites, the busiest with 50 site runs of 1000 pages (scores, 20 findings and 60 links
  a page, evidence), the other 299 with 10,000 single-page runs between them (a page, its scores,
  15 findings and 60 links each): `list_sites` as above, then the replies of `list_sites`,
  `list_runs` of all targets and `list_runs` of every target are written to --replies DIR/NAME/
  and compared between the programs (made once, in a folder of its own, and copied for each);
- audit: 4000 runs of one site, then a 300-page site audit of another site (an ordinary site
  served here on 127.0.0.1, at 20 requests a second: at least 15 s) while the page's polling
  runs beside it: `get_run` every 750 ms, `list_runs` of the audited site every 1.5 s,
  `list_sites` and `get_governor_state` every 2 s. It prints the audit's duration, the pages it
  had crawled at 15, 30 and 60 s, each command's median and longest answer, and then, with the
  same polls following a second audit, the time `cancel_audit` takes to answer and the run to read
  Cancelled when that audit is cancelled after 5 s.

Usage: site_list_scale.py NAME=PROGRAM [NAME=PROGRAM ...] [--only scale|year|audit ...]
                          [--site-runs N ...] [--replies DIR] [--keep-year DIR]
"""

import argparse
import contextlib
import filecmp
import json
import os
import shutil
import sqlite3
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "audit"))
from hostile_site import Zelqor, serve, tree_bytes  # noqa: E402

WORKSPACE = os.path.join("app.zelqor.desktop", "zelq_audit.db")
SITE_MODE = '{"SiteCrawl":{"max_pages":1000}}'
POLLS = [("get_run", 0.75), ("list_runs", 1.5), ("list_sites", 2.0), ("get_governor_state", 2.0)]


@contextlib.contextmanager
def workspace(program: str, template: str = None):
    """An XDG_DATA_HOME whose workspace the program has created and left (or a copy of the one
    under `template`), removed at the end."""
    if template is None:
        app = Zelqor(program)
        home = app.home
        app.child.terminate()
        app.child.wait(timeout=60)
    else:
        home = tempfile.mkdtemp(prefix="zelqor-year-")
        shutil.copytree(os.path.join(template, "app.zelqor.desktop"), os.path.join(home, "app.zelqor.desktop"))
    try:
        yield home
    finally:
        shutil.rmtree(home, ignore_errors=True)


@contextlib.contextmanager
def serving(program: str, home: str):
    """The program serving the workspace under `home`, ended at the end."""
    app = Zelqor(program, home=home)
    try:
        yield app
    finally:
        app.child.terminate()
        app.child.wait(timeout=60)


def add_site_runs(path: str, target: int, root_url: str, count: int, first_day: str = "2023-01-01"):
    """`count` done site runs with scores of one target, an hour apart, as plain rows."""
    with sqlite3.connect(path) as db:
        db.execute("INSERT OR IGNORE INTO targets (id, root_url, created_at) VALUES (?1, ?2, ?3 || ' 08:00:00')",
                   (target, root_url, first_day))
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?2 - 1) "
            "INSERT INTO runs (target_id, mode, status, created_at, completed_at, local_applicable, score_seo, "
            "score_geo, score_generative, score_aeo, score_overall) "
            "SELECT ?1, ?3, 'done', datetime(?4, '+' || i || ' hours'), datetime(?4, '+' || i || ' hours', "
            "'+20 minutes'), 1, 60 + i % 30, 50, 40 + i % 20, 55, 58 + i % 25 FROM n",
            (target, count, SITE_MODE, first_day))


def best_call(app: Zelqor, command: str, args: dict, times: int = 3) -> float:
    best = float("inf")
    for _ in range(times):
        started = time.perf_counter()
        app.call_raw(command, args)
        best = min(best, time.perf_counter() - started)
    return best


def scale(program: str, site_runs: list) -> dict:
    result = {}
    for count in site_runs:
        with workspace(program) as home:
            add_site_runs(os.path.join(home, WORKSPACE), 1, "https://busy.example/", count)
            with serving(program, home) as app:
                result[count] = round(best_call(app, "list_sites", {}) * 1000, 2)
    return {"list_sites_ms_by_site_runs": result}


YEAR_SQL = """
INSERT INTO targets (id, root_url, created_at) VALUES (1, 'https://busy.example/', '2025-01-02 08:00:00');
WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
INSERT INTO targets (id, root_url, created_at)
  SELECT i, 'https://site' || i || '.example/page-' || i, datetime('2025-01-01', '+' || (i % 200) || ' days') FROM n;
-- The busiest site: 50 site runs a week apart, of 1000 pages each.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)
INSERT INTO runs (id, target_id, mode, status, created_at, completed_at, local_applicable, score_seo, score_geo,
                  score_generative, score_aeo, score_overall)
  SELECT i, 1, '{"SiteCrawl":{"max_pages":1000}}', 'done', datetime('2025-01-02', '+' || (i * 7) || ' days'),
         datetime('2025-01-02', '+' || (i * 7) || ' days', '+40 minutes'), 1, 60 + i % 30, 50, 40 + i % 20, 55,
         58 + i % 25 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)
INSERT INTO pages (id, run_id, url, status_code, requested_url, canonical_url, content_type, depth, response_ms,
                   html_bytes, in_sitemap, indexable, internal_authority, internal_links, external_links,
                   unique_internal_links, unique_external_links, crawled_at)
  SELECT i + 1, 1 + i / 1000, 'https://busy.example/section-' || (i % 37) || '/article-' || (i % 1000),
         200, 'https://busy.example/section-' || (i % 37) || '/article-' || (i % 1000),
         'https://busy.example/section-' || (i % 37) || '/article-' || (i % 1000), 'text/html; charset=utf-8',
         i % 6, 80 + i % 300, 40000 + i * 13 % 60000, i % 2, 1, (i * 7 % 1000) / 10.0, 40, 5, 35, 4,
         datetime('2025-01-02', '+' || ((1 + i / 1000) * 7) || ' days') FROM n;
-- 10,000 single-page runs between the other 299 sites, each of one page.
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)
INSERT INTO runs (id, target_id, mode, status, created_at, completed_at, local_applicable, score_seo, score_geo,
                  score_generative, score_aeo, score_overall)
  SELECT 51 + i, 2 + i % 299, '"SingleUrl"', 'done', datetime('2025-01-03', '+' || (i * 50) || ' minutes'),
         datetime('2025-01-03', '+' || (i * 50 + 1) || ' minutes'), i % 2, 70, NULL, 60, 50, 40 + i % 50 FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)
INSERT INTO pages (id, run_id, url, status_code, requested_url, canonical_url, content_type, depth, response_ms,
                   html_bytes, indexable, internal_links, external_links, unique_internal_links,
                   unique_external_links)
  SELECT 50001 + i, 51 + i, 'https://site' || (2 + i % 299) || '.example/page-' || (2 + i % 299), 200,
         'https://site' || (2 + i % 299) || '.example/page-' || (2 + i % 299), NULL, 'text/html', 0, 120,
         52000, 1, 40, 6, 36, 5 FROM n;
INSERT INTO page_scores (page_id, score_seo, score_local, score_generative, score_aeo, score_overall,
                         seo_technical, seo_on_page, seo_content, local_nap, local_schema, local_relevance,
                         generative_extractability, generative_entity_clarity, generative_source_quality,
                         aeo_schema, aeo_answer_patterns, aeo_entity_coverage)
  SELECT id, 40 + id % 60, 30 + id % 70, 20 + id % 80, 50 + id % 50, 35 + id % 65, 60, 70, 80, 40, 50, 60, 70,
         80, 90, 30, 40, 50 FROM pages;
WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 19)
INSERT INTO findings (run_id, page_id, category, severity, code, title, detail, recommendation, evidence)
  SELECT p.run_id, p.id, CASE k.j % 5 WHEN 0 THEN 'Technical' WHEN 1 THEN 'Seo' WHEN 2 THEN 'Aeo'
         WHEN 3 THEN 'Generative' ELSE 'Local' END,
         CASE WHEN k.j % 10 = 0 THEN 'Critical' WHEN k.j % 3 = 0 THEN 'Warning' ELSE 'Info' END,
         'RULE_CODE_' || ((k.j + p.run_id * 3 + p.id % 7) % 50),
         'The page title is shorter than thirty characters',
         'The title of this page has 18 characters; search results show up to about 60, so most of its room '
         || 'is unused and the page says little about its subject.',
         'Write a title of 30 to 60 characters that names the page''s subject first and the site last.',
         CASE WHEN k.j % 4 = 0 THEN NULL ELSE '<head><title>Short title ' || p.id || '</title>'
         || printf('%.900c', 'x') || '</head>' END
  FROM pages p, k WHERE p.run_id <= 50 OR k.j < 15;
WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 59)
INSERT INTO page_links (run_id, page_id, to_url, link_type)
  SELECT p.run_id, p.id, CASE WHEN k.j < 50 THEN 'https://busy.example/section-' || (k.j % 37) || '/article-'
         || ((p.id * 7 + k.j) % 1000) ELSE 'https://cited' || k.j || '.example/source/' || (p.id % 500) END,
         CASE WHEN k.j < 50 THEN 'internal' ELSE 'external' END
  FROM pages p, k;
INSERT INTO run_evidence (run_id, summary)
  SELECT id, '{"pages_crawled":' || CASE WHEN id <= 50 THEN 1000 ELSE 1 END || ',"sitemap_found":true,'
         || '"notes":"' || hex(randomblob(600)) || '"}' FROM runs;
"""


def make_year_workspace(program: str, folder: str):
    """The year's workspace in `folder` (an XDG_DATA_HOME), made once and reused."""
    if os.path.exists(os.path.join(folder, WORKSPACE)):
        return
    started = time.monotonic()
    with workspace(program) as home:
        with sqlite3.connect(os.path.join(home, WORKSPACE)) as db:
            db.executescript(YEAR_SQL)
        with sqlite3.connect(os.path.join(home, WORKSPACE)) as db:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        shutil.copytree(os.path.join(home, "app.zelqor.desktop"), os.path.join(folder, "app.zelqor.desktop"),
                        dirs_exist_ok=True)
    print(json.dumps({"year_workspace": folder, "bytes": tree_bytes(folder),
                      "made_in_s": round(time.monotonic() - started, 1)}), flush=True)


def year(program: str, name: str, template: str, replies: str) -> dict:
    with workspace(program, template) as home, serving(program, home) as app:
        result = {"list_sites_ms": round(best_call(app, "list_sites", {}) * 1000, 2),
                  "list_runs_all_ms": round(best_call(app, "list_runs", {"targetId": None}) * 1000, 2),
                  "list_runs_busiest_ms": round(best_call(app, "list_runs", {"targetId": 1}) * 1000, 2)}
        folder = os.path.join(replies, name)
        os.makedirs(folder, exist_ok=True)
        sites = app.call("list_sites", {})
        with open(os.path.join(folder, "list_sites.json"), "w") as out:
            json.dump(sites, out, indent=0)
        with open(os.path.join(folder, "list_runs.json"), "w") as out:
            json.dump({"all": app.call("list_runs", {"targetId": None}),
                       **{str(site["id"]): app.call("list_runs", {"targetId": site["id"]}) for site in sites}},
                      out, indent=0)
        result["sites"] = len(sites)
        return result


class Poller:
    """One of the page's polls: the command asked every `interval` s until stopped, with the
    arguments of the moment, each answer's time and the last reply kept."""

    def __init__(self, app: Zelqor, command: str, args: dict, interval: float):
        self.app, self.command, self.args, self.interval = app, command, args, interval
        self.times = []
        self.last = None
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.poll, daemon=True)
        self.thread.start()

    def poll(self):
        while not self.done.is_set():
            started = time.perf_counter()
            try:
                self.last = json.loads(self.app.call_raw(self.command, self.args)).get("value")
            except Exception:  # noqa: BLE001 (the bench records what it can)
                pass
            elapsed = time.perf_counter() - started
            self.times.append(elapsed)
            self.done.wait(max(0.0, self.interval - elapsed))

    def summary(self) -> dict:
        times = list(self.times)
        if not times:
            return {}
        return {"calls": len(times), "median_ms": round(statistics.median(times) * 1000, 1),
                "max_ms": round(max(times) * 1000, 1)}

    def stop(self):
        self.done.set()
        self.thread.join()


def finished(status) -> bool:
    return status in ("Done", "Cancelled") or isinstance(status, dict) and "Failed" in status


def audit(program: str, origin: str) -> dict:
    with workspace(program) as home:
        add_site_runs(os.path.join(home, WORKSPACE), 1, "https://busy.example/", 4000)
        with serving(program, home) as app:
            settings = app.call("get_settings", {})
            settings["crawl"]["max_pages"] = 300
            settings["crawl"]["rate_limit_rps"] = 20
            app.call("save_settings", {"settings": settings})
            mode = {"SiteCrawl": {"max_pages": 300}}
            run_id = app.call("start_audit", {"url": origin + "/", "mode": mode})
            started = time.monotonic()
            target = app.call("get_run", {"runId": run_id})["target_id"]
            arguments = {"get_run": {"runId": run_id}, "list_runs": {"targetId": target}}
            pollers = [Poller(app, command, arguments.get(command, {}), interval) for command, interval in POLLS]
            # The run's progress is what the page's own get_run poll last read.
            crawled_at, status = {}, None
            while time.monotonic() - started < 900:
                status = (pollers[0].last or {}).get("status")
                elapsed = time.monotonic() - started
                for mark in (15, 30, 60):
                    if mark not in crawled_at and elapsed >= mark:
                        crawled_at[mark] = status
                if finished(status):
                    break
                time.sleep(0.05)
            result = {"audit_s": round(time.monotonic() - started, 1), "status": status,
                      "progress_at": {str(k): v for k, v in crawled_at.items()},
                      "polls": {poller.command: poller.summary() for poller in pollers}}

            # A second audit, followed by the same polls, cancelled after 5 s.
            second = app.call("start_audit", {"url": origin + "/", "mode": mode})
            arguments["get_run"]["runId"] = second
            time.sleep(5)
            asked = time.perf_counter()
            app.call("cancel_audit", {"runId": second})
            result["cancel_answer_ms"] = round((time.perf_counter() - asked) * 1000, 1)
            while app.call("get_run", {"runId": second})["status"] != "Cancelled":
                time.sleep(0.01)
            result["cancelled_after_ms"] = round((time.perf_counter() - asked) * 1000, 1)
            for poller in pollers:
                poller.stop()
            return result


def same_replies(replies: str, names: list) -> dict:
    """Whether every program's replies on the year's workspace equal the first one's."""
    first = names[0]
    return {name: all(filecmp.cmp(os.path.join(replies, first, file), os.path.join(replies, name, file),
                                  shallow=False) for file in ("list_sites.json", "list_runs.json"))
            for name in names[1:]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM")
    parser.add_argument("--only", nargs="+", choices=["scale", "year", "audit"], default=["scale", "year", "audit"])
    parser.add_argument("--site-runs", nargs="+", type=int, default=[1, 250, 500, 1000, 2000, 4000])
    parser.add_argument("--replies", default=None, help="folder for the year's replies (default: a temporary one)")
    parser.add_argument("--keep-year", default=None, help="folder to keep the year's workspace in, and reuse")
    args = parser.parse_args()
    programs = [entry.split("=", 1) for entry in args.programs]

    replies = args.replies or tempfile.mkdtemp(prefix="zelqor-year-replies-")
    year_folder = args.keep_year or tempfile.mkdtemp(prefix="zelqor-year-workspace-")
    server, origin = serve("ordinary") if "audit" in args.only else (None, None)
    try:
        if "year" in args.only:
            make_year_workspace(programs[0][1], year_folder)
        for name, program in programs:
            result = {"program": name}
            if "scale" in args.only:
                result.update(scale(program, args.site_runs))
            if "year" in args.only:
                result["year"] = year(program, name, year_folder, replies)
            if "audit" in args.only:
                result["audit_beside_4000_runs"] = audit(program, origin)
            print(json.dumps(result), flush=True)
        if "year" in args.only and len(programs) > 1:
            print(json.dumps({"same_year_replies_as_" + programs[0][0]: same_replies(replies, [n for n, _ in programs]),
                              "replies": replies}), flush=True)
    finally:
        if server is not None:
            server.shutdown()
        if not args.keep_year:
            shutil.rmtree(year_folder, ignore_errors=True)


if __name__ == "__main__":
    main()
