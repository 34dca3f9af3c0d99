#!/usr/bin/env python3
"""Fills a Zelqor workspace with one finished site crawl of 1000 pages and 20,000 findings, and a
small second site that is listed first.

Usage: make_workspace.py DATABASE [--pages N] [--findings-per-page N]

DATABASE is zelq_audit.db of a workspace the program has already created (start `zelqor --serve`
once on an empty XDG_DATA_HOME and stop it): the rows are written through plain SQL against the
schema the program made, so the benchmark reads what the program's own readers would.
"""
import argparse
import json
import random
import sqlite3

# (code, category, severity) as the engine's rules write them.
CODES = [
    ("HTTP_STATUS", "Technical", "Critical"),
    ("TITLE_MISSING", "Seo", "Critical"),
    ("TITLE_LENGTH", "Seo", "Warning"),
    ("META_DESCRIPTION_MISSING", "Seo", "Warning"),
    ("META_DESCRIPTION_LENGTH", "Seo", "Info"),
    ("CANONICAL_MISSING", "Technical", "Info"),
    ("H1_MISSING", "Seo", "Warning"),
    ("HEADING_HIERARCHY", "Seo", "Warning"),
    ("IMAGE_ALT_MISSING", "Seo", "Warning"),
    ("LINK_TEXT_MISSING", "Seo", "Warning"),
    ("CONTENT_THIN", "Seo", "Warning"),
    ("OPEN_GRAPH_INCOMPLETE", "Seo", "Info"),
    ("STRUCTURED_DATA_MISSING", "Aeo", "Warning"),
    ("SCHEMA_ID_MISSING", "Aeo", "Info"),
    ("ANSWER_STRUCTURE_MISSING", "Aeo", "Warning"),
    ("ANSWER_FORMAT_LIMITED", "Aeo", "Info"),
    ("ENTITY_CONTEXT_LIMITED", "Generative", "Info"),
    ("EXTERNAL_EVIDENCE_MISSING", "Generative", "Info"),
    ("SOURCE_PROVENANCE_MISSING", "Generative", "Info"),
    ("RESPONSE_SLOW", "Technical", "Warning"),
    ("HTML_LANG_MISSING", "Technical", "Warning"),
    ("ORPHAN_PAGES", "Seo", "Warning"),
    ("DUPLICATE_TITLES", "Seo", "Warning"),
]


def clamp(value):
    return max(0, min(100, value))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("database")
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--findings-per-page", type=int, default=20)
    args = parser.parse_args()
    rng = random.Random(20261214)

    db = sqlite3.connect(args.database)
    db.execute("PRAGMA foreign_keys = ON")
    with db:
        big = db.execute(
            "INSERT INTO targets (root_url, created_at) VALUES ('https://big.example/', '2026-12-01 09:00:00')"
        ).lastrowid
        run = db.execute(
            "INSERT INTO runs (target_id, mode, status, created_at, completed_at, local_applicable, "
            "score_seo, score_generative, score_aeo, score_overall) "
            "VALUES (?1, ?2, 'done', '2026-12-01 09:00:00', '2026-12-01 09:40:00', 0, 71, 58, 64, 66)",
            (big, json.dumps({"SiteCrawl": {"max_pages": args.pages}}, separators=(",", ":"))),
        ).lastrowid

        page_ids = []
        for index in range(args.pages):
            url = f"https://big.example/section-{index % 40:02d}/page-{index:04d}"
            failed = index % 97 == 0
            page_id = db.execute(
                "INSERT INTO pages (run_id, url, status_code, fetch_error, requested_url, canonical_url, "
                "content_type, depth, response_ms, html_bytes, in_sitemap, indexable, internal_authority, "
                "internal_links, external_links, unique_internal_links, unique_external_links) "
                "VALUES (?1, ?2, ?3, ?4, ?2, ?5, 'text/html; charset=utf-8', ?6, ?7, ?8, ?9, ?10, ?11, 40, 6, 35, 5)",
                (
                    run,
                    url,
                    None if failed else 200,
                    "Network error: timed out" if failed else None,
                    None if failed else url,
                    1 + index % 5,
                    rng.randint(80, 4200),
                    None if failed else rng.randint(8_000, 400_000),
                    int(index % 3 != 0),
                    int(not failed and index % 11 != 0),
                    rng.randint(0, 100),
                ),
            ).lastrowid
            page_ids.append((page_id, url, failed))
            if failed:
                continue
            seo, aeo, generative = rng.randint(30, 98), rng.randint(20, 95), rng.randint(15, 90)
            db.execute(
                "INSERT INTO page_scores (page_id, score_seo, score_local, score_generative, score_aeo, "
                "score_overall, seo_technical, seo_on_page, seo_content, local_nap, local_schema, "
                "local_relevance, generative_extractability, generative_entity_clarity, "
                "generative_source_quality, aeo_schema, aeo_answer_patterns, aeo_entity_coverage) "
                "VALUES (?1, ?2, NULL, ?3, ?4, ?5, ?6, ?7, ?8, NULL, NULL, NULL, ?9, ?10, ?11, ?12, ?13, ?14)",
                (
                    page_id, seo, generative, aeo, clamp((seo + aeo + generative) // 3),
                    clamp(seo + 5), clamp(seo - 5), seo, clamp(generative + 3), generative, clamp(generative - 3),
                    clamp(aeo + 4), aeo, clamp(aeo - 4),
                ),
            )

        rows = []
        for page_id, url, _ in page_ids:
            for _ in range(args.findings_per_page):
                code, category, severity = rng.choice(CODES)
                rows.append((run, page_id, category, severity, code, url))
        for run_id, page_id, category, severity, code, url in rows:
            db.execute(
                "INSERT INTO findings (run_id, page_id, category, severity, code, title, detail, recommendation, "
                "evidence) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                (
                    run_id, page_id, category, severity, code,
                    f"{code.replace('_', ' ').capitalize()} on {url.rsplit('/', 1)[-1]}",
                    "Why this matters for search and answer engines, in a sentence or two of plain text.",
                    "What to change in the page's source to resolve the finding.",
                    f"Observed on {url}: <meta name=\"robots\" content=\"index\"> and 1,234 words.",
                ),
            )

        evidence = {
            "run_id": run, "pages_crawled": args.pages, "pages_failed": sum(1 for p in page_ids if p[2]),
            "indexable_pages": args.pages - args.pages // 11, "max_depth": 5, "average_response_ms": 1480,
            "sitemap_found": True, "sitemap_robots_declared": True, "sitemap_urls": args.pages + 40,
            "sitemap_limited": False, "sitemap_coverage_percent": 88, "canonical_coverage_percent": 93,
            "canonical_clusters": args.pages - 20, "canonical_conflicts": 4, "duplicate_title_groups": 12,
            "duplicate_content_groups": 3, "orphan_pages": 17, "client_render_risk_pages": 0,
            "crawl_budget_reached": True,
            "top_authority_pages": [
                {"url": f"https://big.example/section-0{i}/", "authority": 100 - i * 7, "inbound_links": 900 - i * 50,
                 "depth": 1}
                for i in range(5)
            ],
        }
        db.execute("INSERT INTO run_evidence (run_id, summary) VALUES (?1, ?2)", (run, json.dumps(evidence)))

        # A small site audited later, so the workspace opens on it and the big run is chosen by hand.
        small = db.execute(
            "INSERT INTO targets (root_url, created_at) VALUES ('https://small.example/', '2026-12-02 09:00:00')"
        ).lastrowid
        db.execute(
            "INSERT INTO runs (target_id, mode, status, created_at, completed_at, local_applicable, "
            "score_seo, score_generative, score_aeo, score_overall) "
            "VALUES (?1, '\"SingleUrl\"', 'done', '2026-12-02 09:00:00', '2026-12-02 09:00:05', 0, 90, 80, 85, 86)",
            (small,),
        )
    db.close()
    print(f"run {run}: {len(page_ids)} pages, {len(rows)} findings")


if __name__ == "__main__":
    main()
