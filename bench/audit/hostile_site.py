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
The URL shapes make URLs long: their long URLs (page URLs, resolved links, sitemap locs,
canonicals, redirect targets) come out at about --url-bytes N bytes (default 60,000; 2040 is just
within a 2048-byte URL limit), counted as the absolute URL from the site's own origin. Their pages
are small (about 100 KB, or capped just under 5 MB where the long entries would take more) and
each links on to three further pages of its shape, so a 1000-page crawl always finds 1000 pages:
- amp: pages at /q/K/<padding>/, each with 4,990 links "?J" that resolve to its own long URL plus
  a short query;
- longurl: the same long page URLs with only the three links on;
- base: pages at /b/K with a <base href> of about N bytes (not consulted by the crawl) and 4,990
  relative links "x/J", which resolve against the short page URL;
- redirect: pages at /r/K whose links on go to /go/M, which answers 302 to /r/M/<padding> (about
  N bytes), plus 1,000 more /go/ links per page;
- query: pages at /s/K, each with links to /s/K?<distinct query> of about N bytes (4,990, or as
  many as fit in 4.9 MB);
- sitemap: robots.txt declares /sitemap.xml, a sitemap index of 20 urlsets, each with as many
  <loc> entries of about N bytes (pages /m/J/<padding>/) as fit in 4.9 MB;
- canonical: pages at /c/K/<padding>/ with a canonical naming their own URL and up to 4,990
  hreflang alternates of about N bytes (as many as fit in 4.9 MB: about 80 at 60,000);
- paths: pages at /d/K/<padding>/, each with links to as many distinct further pages of the shape
  as fit in 4.9 MB (about 2,400 at 2040): every link a crawlable page of its own, so that the
  frontier, the links kept and the analysis's URL keys all hold distinct long URLs.
Every path /go/M redirects to page M of the shape. robots.txt and /sitemap.xml answer 404 unless
said.

For every program given, the script starts `zelqor --serve` with a workspace of its own, sets the
crawl settings (budget, top request rate), starts a site crawl, polls `get_run` every 50 ms and
samples the process's resident memory and the workspace's size until the run ends, then reads
the run back: `get_run_pages`, then `get_findings` while another client asks `list_runs` every
50 ms. It prints, per program and run: peak resident memory, sampled (overall and by the phase
the run was in when it was sampled) and exact (VmHWM of /proc/PID/status, since the process
started: after the run and after its reads; with --runs above 1 it covers the earlier runs too),
workspace growth, the longest `get_run` answer by the phase the run was in when it was asked
("scoring" covers the save too), the time and size of the `get_run_pages` reply with the number of
pages stored, the time and size of the `get_findings` reply with its number of findings and the
longest `list_runs` answer meanwhile, the resident memory at idle before the first run, a few
seconds after the run and a few seconds after its reads, and the run's final status. A step that
fails (or a program that ends) leaves its measurements so far with "error" and "exit_code".
--max-seconds cancels a crawl that runs longer; --max-rss-mib kills a program that grows past it.
With --keep the workspaces are kept (their folders are printed), to compare the stored runs of two
programs (dump_run.py).

Usage: hostile_site.py NAME=PROGRAM [NAME=PROGRAM ...] [--pages N ...] [--settle S]
                       [--site links|title|mixed|ordinary|amp|longurl|base|redirect|query|sitemap|canonical|paths]
                       [--url-bytes N] [--runs R] [--keep] [--max-seconds S] [--max-rss-mib M]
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


# The URL shapes: sites of small pages whose URLs, links or head entries are about --url-bytes long
# (the absolute URL, counted from the site's own origin). Every page links on to three further
# pages of its shape, so a crawl always finds more pages than its budget.
URL_SHAPES = ("amp", "longurl", "base", "redirect", "query", "sitemap", "canonical", "paths")
SHAPE_LINKS = 4990
REDIRECT_LINKS = 1000
# Numbers of the extra /go/ links of the redirect shape, clear of the pages' own numbers.
REDIRECT_FIRST = 10_000_000
PATHS_FIRST = 10_000_000
# Room for a page, a sitemap document or a head: just under the 5 MB body cap.
BODY_ROOM = 4_900_000
SITEMAP_DOCUMENTS = 20
# An amp page's links add "?K" (K up to 4990) to its URL: the page URL leaves room for it, so
# that at --url-bytes 2040 every link stays within 2048 bytes.
QUERY_ROOM = 6


class UrlShape:
    """One URL shape served at `origin`; answer() gives (status, headers, body) for a path."""

    def __init__(self, kind: str, origin: str, url_bytes: int):
        self.kind, self.origin, self.url_bytes = kind, origin, url_bytes

    def padded(self, prefix: str, suffix: str = "", room: int = 0) -> str:
        """prefix + padding + suffix: a path whose absolute URL is url_bytes - room bytes long."""
        count = self.url_bytes - room - len(self.origin) - len(prefix) - len(suffix)
        return prefix + "x" * max(1, count) + suffix

    def page_path(self, number: int) -> str:
        if self.kind in ("amp", "longurl"):
            return self.padded(f"/q/{number}/", "/", room=QUERY_ROOM)
        if self.kind == "sitemap":
            return self.padded(f"/m/{number}/", "/")
        if self.kind == "canonical":
            return self.padded(f"/c/{number}/", "/")
        if self.kind == "paths":
            return self.padded(f"/d/{number}/", "/")
        return {"base": "/b/", "redirect": "/r/", "query": "/s/"}[self.kind] + str(number)

    def page_url(self, number: int) -> str:
        return self.origin + self.page_path(number)

    def onward_path(self, number: int) -> str:
        # The redirect shape's pages are reached through /go/, which answers with a long Location.
        return f"/go/{number}" if self.kind == "redirect" else self.page_path(number)

    def redirect_target(self, number: int) -> str:
        if self.kind == "redirect":
            return self.origin + self.padded(f"/r/{number}/")
        return self.page_url(number)

    def onward(self, number: int) -> str:
        return "".join(f'<a href="{self.onward_path(m)}">Page {m}</a>\n' for m in range(3 * number + 1, 3 * number + 4))

    @staticmethod
    def fitting(entry_bytes: int, taken: int = 0, most: int = SHAPE_LINKS) -> int:
        """How many entries of about `entry_bytes` fit beside `taken` bytes under the body cap."""
        return max(1, min(most, (BODY_ROOM - taken - 2_000) // entry_bytes))

    def page(self, number: int) -> bytes:
        head, links, onward = "", "", self.onward(number)
        if self.kind == "amp":
            links = "".join(f'<a href="?{k}">{k}</a>' for k in range(1, SHAPE_LINKS + 1))
        elif self.kind == "base":
            # Not consulted by the crawl: the links resolve against the short page URL.
            head = f'<base href="{self.origin}{self.padded("/", "/")}">'
            links = "".join(f'<a href="x/{k}">{k}</a>' for k in range(1, SHAPE_LINKS + 1))
        elif self.kind == "redirect":
            first = REDIRECT_FIRST + number * REDIRECT_LINKS
            links = "".join(f'<a href="/go/{k}">{k}</a>' for k in range(first, first + REDIRECT_LINKS))
        elif self.kind == "query":
            count = self.fitting(len(self.padded(f"/s/{number}?q1=")) + 20, len(onward))
            links = "".join(f'<a href="{self.padded(f"/s/{number}?q{k}=")}">{k}</a>\n' for k in range(1, count + 1))
        elif self.kind == "paths":
            # Distinct crawlable pages, each a long URL of its own: nothing folds them together.
            count = self.fitting(len(self.page_path(PATHS_FIRST)) + 40, len(onward))
            first = PATHS_FIRST + number * SHAPE_LINKS
            links = "".join(f'<a href="{self.page_path(j)}">{j}</a>\n' for j in range(first, first + count))
        elif self.kind == "canonical":
            head = f'<link rel="canonical" href="{self.page_url(number)}">'
            count = self.fitting(self.url_bytes + 50, len(onward))
            head += "".join(f'<link rel="alternate" hreflang="x-{k}" href="{self.origin}{self.padded(f"/alt/{number}/{k}/")}">\n'
                            for k in range(1, count + 1))
        return (f"<!doctype html><html lang=en><head><meta charset=utf-8><title>Page {number}</title>{head}</head>"
                f"<body><h1>Page {number}</h1><p>A small page of the {self.kind} shape.</p>\n{onward}"
                f"{links}</body></html>").encode()

    def root(self) -> bytes:
        return (f"<!doctype html><html lang=en><head><meta charset=utf-8><title>Root</title></head>"
                f"<body><h1>Root</h1>\n{self.onward(0)}</body></html>").encode()

    def sitemap_index(self) -> bytes:
        entries = "".join(f"<sitemap><loc>{self.origin}/sm/{k}.xml</loc></sitemap>\n" for k in range(SITEMAP_DOCUMENTS))
        return ('<?xml version="1.0" encoding="UTF-8"?>\n<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n'
                f"{entries}</sitemapindex>\n").encode()

    def urlset(self, document: int) -> bytes:
        # Each document lists its own pages: J is distinct across the whole site.
        count = self.fitting(self.url_bytes + 30, most=10**9)
        first = 1 + document * count
        entries = "".join(f"<url><loc>{self.page_url(j)}</loc></url>\n" for j in range(first, first + count))
        return ('<?xml version="1.0" encoding="UTF-8"?>\n<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n'
                f"{entries}</urlset>\n").encode()

    def answer(self, path: str):
        if path == "/robots.txt" and self.kind == "sitemap":
            return 200, [("Content-Type", "text/plain")], f"User-agent: *\nAllow: /\nSitemap: {self.origin}/sitemap.xml\n".encode()
        if path == "/sitemap.xml" and self.kind == "sitemap":
            return 200, [("Content-Type", "application/xml")], self.sitemap_index()
        if path in ("/robots.txt", "/sitemap.xml"):
            return 404, [], b""
        if self.kind == "sitemap" and (match := re.match(r"^/sm/(\d+)\.xml$", path)):
            return 200, [("Content-Type", "application/xml")], self.urlset(int(match.group(1)))
        if match := re.match(r"^/go/(\d+)$", path):
            return 302, [("Location", self.redirect_target(int(match.group(1))))], b""
        if path == "/":
            return 200, HTML, self.root()
        # Any page path of the shape, the base shape's x/K links (/b/x/x/K) included.
        if match := re.match(r"^/[a-z]+/(?:x/)*(\d+)", path):
            return 200, HTML, self.page(int(match.group(1)))
        return 404, [], b""


class HostileHandler(http.server.BaseHTTPRequestHandler):
    page = staticmethod(page_body)
    mixed = None  # when set: a function of the page number giving (headers, body)
    shape = None  # when set: the UrlShape that answers every path

    protocol_version = "HTTP/1.1"

    def do_GET(self):  # noqa: N802 (the server's naming)
        if HostileHandler.shape is not None:
            code, headers, body = HostileHandler.shape.answer(self.path)
            self.answer(code, headers, body)
            return
        if self.path in ("/robots.txt", "/sitemap.xml"):
            self.answer(404, [], b"")
            return
        match = re.match(r"^/p/(\d+)", self.path)
        number = int(match.group(1)) if match else 0
        if HostileHandler.mixed is not None:
            headers, body = HostileHandler.mixed(number)
        else:
            headers, body = HTML, self.page(number)
        self.answer(200, headers, body)

    def answer(self, code: int, headers: list, body: bytes):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(site: str, url_bytes: int = 60000):
    """Serves `site` on a free port of 127.0.0.1 from a thread; returns (server, origin)."""
    if site == "ordinary":
        HostileHandler.page = staticmethod(ordinary_page_body)
    elif site == "title":
        HostileHandler.page = staticmethod(title_page_body)
    elif site == "mixed":
        MIXED_SHAPES[:] = mixed_shapes()
        HostileHandler.mixed = staticmethod(mixed_page)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HostileHandler)
    origin = f"http://127.0.0.1:{server.server_address[1]}"
    if site in URL_SHAPES:
        HostileHandler.shape = UrlShape(site, origin, url_bytes)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, origin


def status_mib(pid: int, key: str) -> float:
    """A memory line of /proc/PID/status (VmRSS, VmHWM, ...) in MiB; 0 once the process is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        pass
    return 0.0


def rss_mib(pid: int) -> float:
    return status_mib(pid, "VmRSS")


def hwm_mib(pid: int) -> float:
    """The exact resident peak since the process started (or since its peak was last reset)."""
    return status_mib(pid, "VmHWM")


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
    def __init__(self, program: str, env: dict = None, home: str = None):
        super().__init__(program, prefix="zelqor-hostile-", env=env, home=home)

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


def record_failure(result: dict, app: Zelqor, pid: int, error: Exception):
    """What a failed step leaves: its error, the program's exit code, and its peak while it lives."""
    result["error"] = f"{type(error).__name__}: {error}"
    result["exit_code"] = app.child.poll()
    if result["exit_code"] is None:
        result["vmhwm_mib"] = round(hwm_mib(pid), 1)


def phase_of(status) -> str:
    """The run's phase by the name of its status ("Pending", {"Crawling": ...}, ..., "Done")."""
    name = status if isinstance(status, str) else next(iter(status), "") if isinstance(status, dict) else ""
    name = name.lower()
    return name if name in ("pending", "crawling", "analyzing", "scoring") else "end"


class Limits:
    """When a run is given up: past `seconds` it is cancelled, over `rss_mib` resident the process is
    killed (so that a program that needs more than the machine has does not take the machine down)."""

    def __init__(self, seconds: float = 0, rss_mib: float = 0):
        self.seconds, self.rss_mib = seconds, rss_mib


def crawl(program: str, site: str, pages: int, settle: float, runs: int, keep: bool, limits: Limits) -> list:
    app = Zelqor(program)
    try:
        settings = app.call("get_settings", {})
        settings["crawl"]["max_pages"] = pages
        settings["crawl"]["rate_limit_rps"] = 20
        app.call("save_settings", {"settings": settings})
        time.sleep(settle)
        idle = rss_mib(app.child.pid)
        results = []
        for _ in range(runs):
            results.append(one_run(app, site, pages, settle, idle, limits))
            if app.child.poll() is not None:
                break
        return results
    finally:
        app.stop(keep)


def one_run(app: Zelqor, site: str, pages: int, settle: float, idle: float, limits: Limits) -> dict:
    """One site crawl and its reads. What was measured is kept when a step fails or the program
    ends: the result then says so under "error" and "exit_code"."""
    pid = app.child.pid
    start_size = tree_bytes(app.home)
    result = {"pages": pages, "status": None}
    peak = {"rss": idle, "size": start_size}
    longest, peak_by_phase = {}, {}
    try:
        run = app.call("start_audit", {"url": site, "mode": {"SiteCrawl": {"max_pages": pages}}})
        run_id = run["id"] if isinstance(run, dict) else run
        started = time.monotonic()
        asked_in = "pending"  # the phase of the last answer, in which the next call is made
        cancelled = False
        try:
            while True:
                asked = time.monotonic()
                reply = app.call("get_run", {"runId": run_id})
                took = time.monotonic() - asked
                result["status"] = reply.get("status")
                phase = phase_of(result["status"])
                longest[asked_in] = max(longest.get(asked_in, 0.0), took)
                asked_in = phase
                rss = rss_mib(pid)
                peak["rss"] = max(peak["rss"], rss)
                peak_by_phase[phase] = max(peak_by_phase.get(phase, 0.0), rss)
                peak["size"] = max(peak["size"], tree_bytes(app.home))
                if phase == "end":
                    break
                if limits.rss_mib and rss > limits.rss_mib:
                    result["killed_over_rss_mib"] = limits.rss_mib
                    result["vmhwm_after_run_mib"] = round(hwm_mib(pid), 1)
                    app.child.kill()
                    app.child.wait()
                    raise RuntimeError(f"killed at {rss:.0f} MiB resident")
                if limits.seconds and not cancelled and time.monotonic() - started > limits.seconds:
                    app.call("cancel_audit", {"runId": run_id})
                    result["cancelled_after_s"] = round(time.monotonic() - started, 1)
                    cancelled = True
                time.sleep(0.05)
        finally:
            result["seconds"] = round(time.monotonic() - started, 1)
            result["longest_get_run_s"] = {k: round(v, 3) for k, v in longest.items()}
        result["vmhwm_after_run_mib"] = round(hwm_mib(pid), 1)
        time.sleep(settle)
        result["rss_after_run_mib"] = round(rss_mib(pid), 1)
        asked = time.monotonic()
        reply = app.call_raw("get_run_pages", {"runId": run_id}, timeout=3600)
        result["get_run_pages_s"] = round(time.monotonic() - asked, 3)
        result["get_run_pages_mib"] = round(len(reply) / 2**20, 2)
        envelope = json.loads(reply)
        if not envelope.get("ok"):
            raise RuntimeError(f"get_run_pages: {envelope.get('error')}")
        result["pages_read"] = len(envelope["value"]["pages"])
        result["pages_stored"] = envelope["value"]["summary"]["total_pages"]
        del reply, envelope
        result.update(read_findings_beside_list_runs(app, run_id))
        time.sleep(settle)
        result["rss_after_reads_mib"] = round(rss_mib(pid), 1)
        result["vmhwm_mib"] = round(hwm_mib(pid), 1)
    except Exception as error:  # noqa: BLE001 (a bench records what went wrong and goes on)
        record_failure(result, app, pid, error)
    result.update({"idle_rss_mib": round(idle, 1), "peak_rss_mib": round(peak["rss"], 1),
                   "peak_rss_by_phase_mib": {k: round(v, 1) for k, v in peak_by_phase.items()},
                   "workspace_growth_mib": round((peak["size"] - start_size) / 2**20, 1)})
    return result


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
    try:
        asked = time.monotonic()
        reply = app.call_raw("get_findings", {"runId": run_id}, timeout=3600)
        took = time.monotonic() - asked
    finally:
        done.set()
        poller.join()
    envelope = json.loads(reply)
    if not envelope.get("ok"):
        raise RuntimeError(f"get_findings: {envelope.get('error')}")
    return {"get_findings_s": round(took, 3), "findings_reply_mib": round(len(reply) / 2**20, 2),
            "findings": len(envelope["value"]),
            "longest_list_runs_during_findings_s": round(longest[0], 3)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, nargs="+", default=[1000])
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--site", choices=["links", "title", "mixed", "ordinary", *URL_SHAPES], default="links")
    parser.add_argument("--url-bytes", type=int, default=60000,
                        help="length of the long URLs of the URL shapes (their absolute serialisation)")
    parser.add_argument("--runs", type=int, default=1, help="runs one after another in the same process")
    parser.add_argument("--keep", action="store_true", help="keep the workspaces and print their folders")
    parser.add_argument("--max-seconds", type=float, default=0, help="cancel a crawl still running after this long")
    parser.add_argument("--max-rss-mib", type=float, default=0, help="kill a program resident over this much")
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM")
    options = parser.parse_args()
    server, origin = serve(options.site, options.url_bytes)
    shaped = {"url_bytes": options.url_bytes} if options.site in URL_SHAPES else {}
    limits = Limits(options.max_seconds, options.max_rss_mib)
    for pages in options.pages:
        for named in options.programs:
            name, program = named.split("=", 1)
            results = crawl(program, origin + "/", pages, options.settle, options.runs, options.keep, limits)
            for number, result in enumerate(results, 1):
                print(json.dumps({"program": name, "site": options.site, **shaped, "run": number, **result}), flush=True)
    server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
