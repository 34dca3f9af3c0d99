#!/usr/bin/env python3
"""A hostile site crawled through the real path, beside a reference program in the same run.

The site is generated here at run time and served from memory on 127.0.0.1: every page is just
under the 5 MB body cap and carries about 4,800 distinct same-site links of about 1 KB each, so a
crawl always finds far more pages than its budget. For every program given, the script starts
`zelqor --serve` with a workspace of its own, sets the crawl settings (budget, top request rate),
starts a site crawl, polls `get_run` every 50 ms and samples the process's resident memory and
the workspace's size until the run ends, then reads the run back (`get_run_pages`, `get_findings`).
It prints, per program and run: peak resident memory, workspace growth, the longest `get_run`
answer by the phase the run was in when it was asked ("scoring" covers the save too), the resident
memory at idle before the first run, a few seconds after the run and a few seconds after its
reads, and the run's final status.

With --ordinary it serves short pages of 40 links instead, for the resident memory before and
after runs on an ordinary site.

Usage: hostile_site.py NAME=PROGRAM [NAME=PROGRAM ...] [--pages N ...] [--settle S] [--ordinary] [--runs R]
"""

import argparse
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

LINKS_PER_PAGE = 4800
LINK_PATH_BYTES = 1000
ADDRESS = re.compile(r"^(http://127\.0\.0\.1:\d+)/#token=([0-9a-f]+)$", re.M)


def page_body(number: int) -> bytes:
    # Page n links to pages n*4800+1 .. n*4800+4800: every link on the site is distinct.
    pad = "x" * (LINK_PATH_BYTES - 20)
    first = number * LINKS_PER_PAGE + 1
    links = "".join(f'<a href="/p/{k}/{pad}">{k}</a>\n' for k in range(first, first + LINKS_PER_PAGE))
    html = (f"<!doctype html><html lang=en><head><meta charset=utf-8><title>Page {number}</title>"
            f"</head><body><h1>Page {number}</h1>\n{links}</body></html>")
    return html.encode()


def ordinary_page_body(number: int) -> bytes:
    # An ordinary page beside it: 40 short links and about 40 KB of text.
    links = "".join(f'<a href="/p/{k}">Page {k}</a>\n' for k in range(number * 40 + 1, number * 40 + 41))
    words = " ".join(f"word{(number * 7 + i) % 5000}" for i in range(4000))
    html = (f"<!doctype html><html lang=en><head><meta charset=utf-8><title>Page {number}</title>"
            f"</head><body><h1>Page {number}</h1><p>{words}</p>\n{links}</body></html>")
    return html.encode()


class HostileHandler(http.server.BaseHTTPRequestHandler):
    page = staticmethod(page_body)

    protocol_version = "HTTP/1.1"

    def do_GET(self):  # noqa: N802 (the server's naming)
        if self.path in ("/robots.txt", "/sitemap.xml"):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        match = re.match(r"^/p/(\d+)", self.path)
        body = self.page(int(match.group(1)) if match else 0)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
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


class Zelqor:
    def __init__(self, program: str):
        self.home = tempfile.mkdtemp(prefix="zelqor-hostile-")
        env = dict(os.environ, XDG_DATA_HOME=self.home, NO_COLOR="1")
        self.child = subprocess.Popen([program, "--serve", "--port", "0"], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
        output = ""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            output += self.child.stdout.readline()
            match = ADDRESS.search(output)
            if match:
                self.origin, self.token = match.group(1), match.group(2)
                break
        else:
            raise RuntimeError("no address printed:\n" + output)
        threading.Thread(target=self.child.stdout.read, daemon=True).start()

    def call(self, command: str, args: dict, timeout: float = 600):
        request = urllib.request.Request(f"{self.origin}/ipc/{command}", data=json.dumps(args).encode(),
                                         headers={"Content-Type": "application/json", "X-Zelqor-Token": self.token})
        with urllib.request.urlopen(request, timeout=timeout) as reply:
            envelope = json.loads(reply.read())
        if not envelope.get("ok"):
            raise RuntimeError(f"{command}: {envelope.get('error')}")
        return envelope["value"]

    def stop(self):
        self.child.terminate()
        self.child.wait(timeout=60)
        shutil.rmtree(self.home, ignore_errors=True)


def phase_of(status) -> str:
    text = json.dumps(status).lower()
    for phase in ("pending", "crawling", "analyzing", "scoring"):
        if phase in text:
            return phase
    return "end"


def crawl(program: str, site: str, pages: int, settle: float, runs: int) -> list:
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
        app.stop()


def one_run(app: Zelqor, site: str, pages: int, settle: float, idle: float) -> dict:
    start_size = tree_bytes(app.home)
    run = app.call("start_audit", {"url": site, "mode": {"SiteCrawl": {"max_pages": pages}}})
    run_id = run["id"] if isinstance(run, dict) else run
    peak_rss, peak_size, longest = idle, start_size, {}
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
        peak_rss = max(peak_rss, rss_mib(app.child.pid))
        peak_size = max(peak_size, tree_bytes(app.home))
        if phase == "end":
            break
        time.sleep(0.05)
    elapsed = time.monotonic() - started
    time.sleep(settle)
    after_run = rss_mib(app.child.pid)
    pages_read = len(app.call("get_run_pages", {"runId": run_id})["pages"])
    findings_reply = json.dumps(app.call("get_findings", {"runId": run_id}))
    time.sleep(settle)
    after_reads = rss_mib(app.child.pid)
    return {"pages": pages, "status": status, "seconds": round(elapsed, 1), "pages_read": pages_read,
            "findings_reply_kib": len(findings_reply) // 1024,
            "idle_rss_mib": round(idle, 1), "peak_rss_mib": round(peak_rss, 1),
            "rss_after_run_mib": round(after_run, 1), "rss_after_reads_mib": round(after_reads, 1),
            "workspace_growth_mib": round((peak_size - start_size) / 2**20, 1),
            "longest_get_run_s": {k: round(v, 3) for k, v in longest.items()}}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, nargs="+", default=[1000])
    parser.add_argument("--settle", type=float, default=5.0)
    parser.add_argument("--ordinary", action="store_true", help="serve short ordinary pages instead")
    parser.add_argument("--runs", type=int, default=1, help="runs one after another in the same process")
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM")
    options = parser.parse_args()
    if options.ordinary:
        HostileHandler.page = staticmethod(ordinary_page_body)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HostileHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    site = f"http://127.0.0.1:{server.server_address[1]}/"
    for pages in options.pages:
        for named in options.programs:
            name, program = named.split("=", 1)
            for number, result in enumerate(crawl(program, site, pages, options.settle, options.runs), 1):
                print(json.dumps({"program": name, "run": number, **result}), flush=True)
    server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
