#!/usr/bin/env python3
"""Hostile sites crawled through the real path, beside a reference program in the same run.

The sites are generated here at run time and served from memory on 127.0.0.1 (nothing large is
kept in the tree). With --site:
- links (the default): every page is just under the 5 MB body cap and carries about 4,800
  distinct same-site links of about 1 KB each, so a crawl always finds far more pages than its
  budget;
- title: every page has a title of about 4.8 MB (distinct from page to page) and three links on;
- mixed: the pages cycle through thirteen shapes, each about 4.8 MB and each with three links on
  at its top: a huge body text, title, meta description and JSON-LD (blocks of entity URLs);
  50,000 headings; 100,000 images with long alt texts; deep nesting; invalid UTF-8; 100,000 tiny
  links; 400,000 attributes; unclosed tables; long response headers with a huge canonical and
  Open Graph texts; and a non-HTML response with a long Content-Type;
- ordinary: short pages of 40 links and about 40 KB of text, for the resident memory before and
  after runs on an ordinary site.

For every program given, the script starts `zelqor --serve` with a workspace of its own, sets the
crawl settings (budget, top request rate), starts a site crawl, polls `get_run` every 50 ms and
samples the process's resident memory and the workspace's size until the run ends, then reads
the run back: `get_run_pages`, then `get_findings` while another client asks `list_runs` every
50 ms. It prints, per program and run: peak resident memory (overall and by the phase the
run was in when it was sampled), workspace growth, the longest
`get_run` answer by the phase the run was in when it was asked ("scoring" covers the save too),
the time and size of the `get_findings` reply with the longest `list_runs` answer meanwhile, the
resident memory at idle before the first run, a few seconds after the run and a few seconds after
its reads, and the run's final status. With --keep the workspaces are kept (their folders are
printed), to compare the stored runs of two programs.

Usage: hostile_site.py NAME=PROGRAM [NAME=PROGRAM ...] [--pages N ...] [--settle S]
                       [--site links|title|mixed|ordinary] [--runs R] [--keep]
"""

import argparse
import http.server
import json
import os
import re
import sys
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from served_zelqor import ServedZelqor  # noqa: E402

LINKS_PER_PAGE = 4800
LINK_PATH_BYTES = 1000


def page_body(number: int) -> bytes:
    # Page n links to pages n*4800+1 .. n*4800+4800: every link on the site is distinct.
    pad = "x" * (LINK_PATH_BYTES - 20)
    first = number * LINKS_PER_PAGE + 1
    links = "".join(f'<a href="/p/{k}/{pad}">{k}</a>\n' for k in range(first, first + LINKS_PER_PAGE))
    html = (f"<!doctype html><html lang=en><head><meta charset=utf-8><title>Page {number}</title>"
            f"</head><body><h1>Page {number}</h1>\n{links}</body></html>")
    return html.encode()


ORDINARY_PAGES = 1000


def ordinary_page_body(number: int) -> bytes:
    # An ordinary page beside it, on a site of 1000 pages that a 1000-page crawl reads whole, so
    # that two programs store the same run: 40 short links, about 40 KB of text, and the usual
    # faults of ordinary sites in turn (titles and descriptions of every length, shared titles and
    # texts, canonicals of every kind, noindex, several H1s, question headings, JSON-LD valid and
    # not, images without alt texts).
    n = number % ORDINARY_PAGES
    # The root is page 0; the others are /p/1 to /p/999.
    links = "".join(f'<a href="/p/{1 + (n * 40 + k) % (ORDINARY_PAGES - 1)}">Page {k}</a>\n' for k in range(1, 41))
    links += '<a href="https://partner.example.org/a">Partner</a><a href="mailto:shop@example.com">Mail</a>\n'
    words = " ".join(f"word{(n * 7 + i) % 5000}" for i in range(4000))
    if n % 13 == 0:
        words = " ".join(f"shared{i % 900}" for i in range(3000))
    title = [f"Page {n}", f"Harbour bakery page {n} with opening hours",
             f"Harbour bakery page {n} with opening hours, prices, directions and the story of the bakers"][n % 3]
    if n % 50 == 0:
        title = "Shared Offers Of The Week"
    meta = ""
    if n % 3:
        meta += f'<meta name="description" content="{"Fresh bread and pastries every morning. " * (n % 3 * 2)}">'
    meta += ['<link rel="canonical" href="https://127.0.0.1/p/{0}">', '<link rel="canonical" href="/p/{0}">',
             '<link rel="canonical" href="https://other.example/p/{0}">', ""][n % 4].format(n)
    if n % 29 == 0:
        meta += '<meta name="robots" content="noindex, follow">'
    if n % 5 == 0:
        meta += ('<script type="application/ld+json">{"@context":"https://schema.org","@type":"LocalBusiness",'
                 f'"@id":"#shop{n}","address":"1 Quay","sameAs":["https://profile.example/{n}",'
                 '"https://profile.example/shared"]}</script>')
    elif n % 5 == 1:
        meta += '<script type="application/ld+json">{"@type": "Organization", </script>'
    meta += '<meta property="og:title" content="Harbour bakery">' if n % 2 else ""
    headings = f"<h1>Page {n}</h1>" + ("<h1>Offers</h1><h1>More offers</h1>" if n % 11 == 0 else "")
    headings += f"<h2>What is on page {n}?</h2><h2>How do we bake?</h2>" if n % 2 else "<h3>Details</h3>"
    images = '<img src="/i/a.png" alt="A loaf"><img src="/i/b.png"><ul><li>One</li></ul>'
    html = (f"<!doctype html><html lang=en><head><meta charset=utf-8>"
            f'<meta name="viewport" content="width=device-width, initial-scale=1"><title>{title}</title>{meta}'
            f"</head><body>{headings}<p>{words}</p>{images}\n{links}</body></html>")
    return html.encode()


# The heavy part of each shape is made once; the pages differ by their number and their links.
HEAVY_BYTES = 4_800_000


def links_on(number: int) -> str:
    return "".join(f'<a href="/p/{k}">Page {k}</a>' for k in range(3 * number + 1, 3 * number + 4))


def fill(piece: str, size: int = HEAVY_BYTES) -> str:
    return piece * (size // len(piece))


def head(number: int, extra: str = "", title: str = "") -> str:
    return (f"<!doctype html><html lang=en><head><meta charset=utf-8><title>Page {number}{title}</title>"
            f"{extra}</head>")


def title_page_body(number: int) -> bytes:
    # A distinct title of about 4.8 MB: its first words name the page.
    return html_page(number, title=" " + TITLE_TEXT)


TITLE_TEXT = fill("title words ")


def html_page(number: int, extra_head: str = "", title: str = "", body: str = "") -> bytes:
    return (head(number, extra_head, title) + f"<body><h1>Page {number}</h1>{links_on(number)}{body}"
            "</body></html>").encode()


def json_ld_blocks() -> str:
    # Blocks of 1,500 distinct entity URLs each, about 55 KB a block.
    blocks, size, first = [], 0, 0
    while size < HEAVY_BYTES:
        urls = ",".join(f'"https://entity{k}.example/profile"' for k in range(first, first + 1500))
        blocks.append(f'<script type="application/ld+json">{{"@type":"Organization","sameAs":[{urls}]}}</script>')
        size += len(blocks[-1])
        first += 1500
    return "".join(blocks)


HTML = [("Content-Type", "text/html; charset=utf-8")]


def mixed_shapes() -> list:
    """One function per shape: page number to (response headers, body bytes)."""
    body_text = "<p>" + fill("body words of the page ") + "</p>"
    description = '<meta name="description" content="' + fill("description words ") + '">'
    json_ld = json_ld_blocks()
    headings = "".join(f"<h{1 + k % 3}>Heading {k} of a page with very many headings to read</h{1 + k % 3}>"
                       for k in range(50_000))
    images = '<img alt="a long alternative text of an image">' * 100_000
    nested = "<div>" * 900_000
    invalid = bytes(range(0x80, 0x100)) * (HEAVY_BYTES // 128)
    # Distinct link texts that the crawl folds into the page itself (the query is dropped).
    tiny_links = "".join(f'<a href="?{k}">{k % 10}</a>' for k in range(100_000))
    attributes = "<div " + " ".join(f"a{k}=1" for k in range(400_000)) + ">x</div>"
    tables = fill("<table><tr><td>cell")
    long_head = ('<meta name="robots" content="' + fill("index ", 1_000_000) + '"><link rel="canonical" href="/'
                 + fill("canonical-path/", 2_000_000) + '"><meta property="og:title" content="'
                 + fill("og ", 1_000_000) + '">')
    long_headers = HTML + [("X-Robots-Tag", fill("noarchive, ", 90_000)),
                           ("Link", fill("<https://cdn.example/s>; rel=preload, ", 90_000))]
    return [
        lambda n: (HTML, html_page(n, body=body_text)),
        lambda n: (HTML, html_page(n, title=" " + TITLE_TEXT)),
        lambda n: (HTML, html_page(n, extra_head=description)),
        lambda n: (HTML, html_page(n, extra_head=json_ld)),
        lambda n: (HTML, html_page(n, body=headings)),
        lambda n: (HTML, html_page(n, body=images)),
        lambda n: (HTML, html_page(n, body=nested)),
        lambda n: (HTML, html_page(n, body="<p>").replace(b"<p>", b"<p>" + invalid, 1)),
        lambda n: (HTML, html_page(n, body=tiny_links)),
        lambda n: (HTML, html_page(n, body=attributes)),
        lambda n: (HTML, html_page(n, body=tables)),
        lambda n: (long_headers, html_page(n, extra_head=long_head)),
        lambda n: ([("Content-Type", "application/octet-stream; " + fill("p=1; ", 90_000))], b"\0" * 1000),
    ]


MIXED_SHAPES = []


def mixed_page(number: int):
    return MIXED_SHAPES[number % len(MIXED_SHAPES)](number)


class HostileHandler(http.server.BaseHTTPRequestHandler):
    page = staticmethod(page_body)
    mixed = None  # when set: a function of the page number giving (headers, body)

    protocol_version = "HTTP/1.1"

    def do_GET(self):  # noqa: N802 (the server's naming)
        if self.path in ("/robots.txt", "/sitemap.xml"):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        match = re.match(r"^/p/(\d+)", self.path)
        number = int(match.group(1)) if match else 0
        if HostileHandler.mixed is not None:
            headers, body = HostileHandler.mixed(number)
        else:
            headers, body = [("Content-Type", "text/html; charset=utf-8")], self.page(number)
        self.send_response(200)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def rss_mib(pid: int) -> float:
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def tree_bytes(path: str) -> int:
    total = 0
    for folder, _, files in os.walk(path):
        for name in files:
            try:
                total += os.path.getsize(os.path.join(folder, name))
            except OSError:
                pass
    return total


class Zelqor(ServedZelqor):
    def __init__(self, program: str):
        super().__init__(program, prefix="zelqor-hostile-")

    def call_raw(self, command: str, args: dict, timeout: float = 600) -> bytes:
        request = urllib.request.Request(f"{self.origin}/ipc/{command}", data=json.dumps(args).encode(),
                                         headers={"Content-Type": "application/json", "X-Zelqor-Token": self.token})
        with urllib.request.urlopen(request, timeout=timeout) as reply:
            return reply.read()

    def call(self, command: str, args: dict, timeout: float = 600):
        envelope = json.loads(self.call_raw(command, args, timeout))
        if not envelope.get("ok"):
            raise RuntimeError(f"{command}: {envelope.get('error')}")
        return envelope["value"]


def phase_of(status) -> str:
    text = json.dumps(status).lower()
    for phase in ("pending", "crawling", "analyzing", "scoring"):
        if phase in text:
            return phase
    return "end"


def crawl(program: str, site: str, pages: int, settle: float, runs: int, keep: bool) -> list:
    app = Zelqor(program)
    try:
        settings = app.call("get_settings", {})
        settings["crawl"]["max_pages"] = pages
        settings["crawl"]["rate_limit_rps"] = 20
        app.call("save_settings", {"settings": settings})
        time.sleep(settle)
        idle = rss_mib(app.child.pid)
        return [one_run(app, site, pages, settle, idle) for _ in range(runs)]
    finally:
        app.stop(keep)


def one_run(app: Zelqor, site: str, pages: int, settle: float, idle: float) -> dict:
    start_size = tree_bytes(app.home)
    run = app.call("start_audit", {"url": site, "mode": {"SiteCrawl": {"max_pages": pages}}})
    run_id = run["id"] if isinstance(run, dict) else run
    peak_rss, peak_size, longest, peak_by_phase = idle, start_size, {}, {}
    started = time.monotonic()
    status = None
    asked_in = "pending"  # the phase of the last answer, in which the next call is made
    while True:
        asked = time.monotonic()
        reply = app.call("get_run", {"runId": run_id})
        took = time.monotonic() - asked
        status = reply.get("status")
        phase = phase_of(status)
        longest[asked_in] = max(longest.get(asked_in, 0.0), took)
        asked_in = phase
        rss = rss_mib(app.child.pid)
        peak_rss = max(peak_rss, rss)
        peak_by_phase[phase] = max(peak_by_phase.get(phase, 0.0), rss)
        peak_size = max(peak_size, tree_bytes(app.home))
        if phase == "end":
            break
        time.sleep(0.05)
    elapsed = time.monotonic() - started
    time.sleep(settle)
    after_run = rss_mib(app.child.pid)
    asked = time.monotonic()
    pages_read = len(app.call("get_run_pages", {"runId": run_id}, timeout=3600)["pages"])
    pages_seconds = time.monotonic() - asked
    findings = read_findings_beside_list_runs(app, run_id)
    time.sleep(settle)
    after_reads = rss_mib(app.child.pid)
    return {"pages": pages, "status": status, "seconds": round(elapsed, 1), "pages_read": pages_read,
            "get_run_pages_s": round(pages_seconds, 3), **findings,
            "idle_rss_mib": round(idle, 1), "peak_rss_mib": round(peak_rss, 1),
            "peak_rss_by_phase_mib": {k: round(v, 1) for k, v in peak_by_phase.items()},
            "rss_after_run_mib": round(after_run, 1), "rss_after_reads_mib": round(after_reads, 1),
            "workspace_growth_mib": round((peak_size - start_size) / 2**20, 1),
            "longest_get_run_s": {k: round(v, 3) for k, v in longest.items()}}


def read_findings_beside_list_runs(app: Zelqor, run_id: int) -> dict:
    """get_findings of the run, timed and measured, while another client polls list_runs."""
    done = threading.Event()
    longest = [0.0]

    def poll():
        while not done.is_set():
            asked = time.monotonic()
            app.call("list_runs", {}, timeout=3600)
            longest[0] = max(longest[0], time.monotonic() - asked)
            done.wait(0.05)

    poller = threading.Thread(target=poll, daemon=True)
    poller.start()
    asked = time.monotonic()
    reply = app.call_raw("get_findings", {"runId": run_id}, timeout=3600)
    took = time.monotonic() - asked
    done.set()
    poller.join()
    if not json.loads(reply).get("ok"):
        raise RuntimeError("get_findings failed")
    return {"get_findings_s": round(took, 3), "findings_reply_mib": round(len(reply) / 2**20, 2),
            "longest_list_runs_during_findings_s": round(longest[0], 3)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, nargs="+", default=[1000])
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--site", choices=["links", "title", "mixed", "ordinary"], default="links")
    parser.add_argument("--runs", type=int, default=1, help="runs one after another in the same process")
    parser.add_argument("--keep", action="store_true", help="keep the workspaces and print their folders")
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM")
    options = parser.parse_args()
    if options.site == "ordinary":
        HostileHandler.page = staticmethod(ordinary_page_body)
    elif options.site == "title":
        HostileHandler.page = staticmethod(title_page_body)
    elif options.site == "mixed":
        MIXED_SHAPES[:] = mixed_shapes()
        HostileHandler.mixed = staticmethod(mixed_page)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HostileHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    site = f"http://127.0.0.1:{server.server_address[1]}/"
    for pages in options.pages:
        for named in options.programs:
            name, program = named.split("=", 1)
            for number, result in enumerate(crawl(program, site, pages, options.settle, options.runs, options.keep), 1):
                print(json.dumps({"program": name, "site": options.site, "run": number, **result}), flush=True)
    server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
