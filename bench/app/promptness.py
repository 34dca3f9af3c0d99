#!/usr/bin/env python3
"""How promptly `zelqor --serve` ends, and stops a cancelled audit, whatever it is doing.

Servers started here on 127.0.0.1:
- a slow source: /source answers 200 with a body of 2000 bytes sent one byte every 1.5 s;
- a slow resolver and registry bootstrap (ZELQ_DOH_URL, ZELQ_RDAP_BOOTSTRAP_URL): the resolver's
  questions and /bootstrap.json answer the same way; in the bootstrap case the resolver answers
  "no such name" at once, so that the lookup goes on to the bootstrap;
- a page that links to a page that never answers (an audit's fetch);
- robots sites, one per shape, each with a robots.txt just under the crawl's 1 MiB limit that keeps
  out every page but the root, and a root page linking to 2000 pages with paths of 2000 bytes:
  repeated (one rule, `Allow: *a*b$`, over and over), wildcards (thousands of distinct wildcard
  rules), prefixes (distinct plain prefixes) and own_bytes (distinct wildcard rules of the bytes
  the paths are made of, which no shortcut can reject: each check searches every path through
  for every rule). None of the rules lets a linked page in, so a 1000-page audit makes 999
  robots-disallowed records, each checked against every rule.

For each program given (NAME=PROGRAM), each measurement is made --repeat times in a fresh
process, and the median is printed (with every sample):
- end: seconds from SIGTERM to the end of the process while each kind of work is in flight (the
  process idle; a backlink check of the slow source; a domain lookup asking the slow resolver; a
  domain lookup downloading the slow bootstrap file; a site audit fetching a page that never
  answers; a site audit filling its batch against each robots shape), with its exit status;
- cancel: during a robots fill of each shape, the seconds cancel_audit takes to answer, the
  processor seconds the process uses in the 3 s after it has answered, and the progress texts
  get_run showed between the start and the cancel;
- audit: the processor seconds of a whole 1000-page site audit of each robots shape, to its end.

Usage: promptness.py NAME=PROGRAM [NAME=PROGRAM ...] [--repeat N] [--only end|cancel|audit ...]
                     [--shapes SHAPE ...] [--services WORK ...]
"""

import argparse
import http.server
import json
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "audit"))
from hostile_site import Zelqor  # noqa: E402

DRIP_BYTES = 2000
DRIP_INTERVAL = 1.5
ROBOTS_LIMIT = 1024 * 1024
ROBOTS_HEAD = "User-agent: *\nDisallow: /\nAllow: /$\n"
LINKED_PAGES = 2000
PATH_BYTES = 2000
CPU_WINDOW = 3.0
TICKS = os.sysconf("SC_CLK_TCK")


def robots_rules(shape: str) -> str:
    """robots.txt of the shape, as close to the 1 MiB limit as whole lines allow."""
    lines, size, i = [ROBOTS_HEAD], len(ROBOTS_HEAD), 0
    while True:
        if shape == "repeated":
            line = "Allow: *a*b$\n"
        elif shape == "wildcards":
            line = f"Allow: *a{i}*b{i % 977}{'$' if i % 2 else ''}\n"
        elif shape == "own_bytes":
            line = f"Allow: *q{i}\n"  # the paths end in a run of "q" after their digits
        else:
            line = f"Allow: /x{i:07d}/\n"
        if size + len(line) > ROBOTS_LIMIT:
            return "".join(lines)
        lines.append(line)
        size += len(line)
        i += 1


ROBOTS_SHAPES = ("repeated", "wildcards", "prefixes", "own_bytes")
SERVICE_WORKS = ("idle", "backlink_check", "lookup_question", "lookup_bootstrap", "audit_fetch")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    robots = {}  # shape -> body
    requests = []  # every path asked, in order

    def do_GET(self):  # noqa: N802 (the server's naming)
        Handler.requests.append(self.path)
        path = self.path
        if path.startswith("/source") or path.startswith("/slow-dns") or path == "/slow-bootstrap.json":
            return self.drip("application/json" if "dns" in path or "bootstrap" in path else "text/html")
        if path.startswith("/fast-dns"):
            return self.answer(200, "application/dns-json", b'{"Status":3}')
        if path == "/silent":
            while True:  # never a byte; the connection goes when the client does
                time.sleep(1)
        return self.robots_site(path)

    def robots_site(self, path: str):
        # Each robots shape is a site on a port of its own (serve(shape)).
        shape = self.server.shape
        if shape is None:  # the plain site: a root that links to a page that never answers
            if path == "/":
                return self.answer(200, "text/html", b'<html><body><a href="/silent">slow</a></body></html>')
            return self.answer(404, "text/plain", b"")
        if path == "/robots.txt":
            return self.answer(200, "text/plain", Handler.robots[shape].encode())
        if path == "/":
            pad = "q" * (PATH_BYTES - 12)
            links = "".join(f'<a href="/p/{k:05d}/{pad}">{k}</a>\n' for k in range(LINKED_PAGES))
            return self.answer(200, "text/html", f"<html><head><title>Root</title></head><body>{links}</body></html>"
                               .encode())
        return self.answer(404, "text/plain", b"")

    def drip(self, content_type: str):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(DRIP_BYTES))
        self.end_headers()
        try:
            for _ in range(DRIP_BYTES):
                self.wfile.write(b" ")
                self.wfile.flush()
                time.sleep(DRIP_INTERVAL)
        except OSError:
            pass

    def answer(self, code: int, content_type: str, body: bytes):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(shape=None, address: str = "127.0.0.1", port: int = 0):
    server = http.server.ThreadingHTTPServer((address, port), Handler)
    server.daemon_threads = True
    server.shape = shape
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://{address}:{server.server_address[1]}"


def cpu_seconds(pid: int) -> float:
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def asked(prefix: str, since: int) -> bool:
    return any(path.startswith(prefix) for path in Handler.requests[since:])


def wait_for(condition, limit: float = 60):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("the work never reached the server")
        time.sleep(0.01)


class App(Zelqor):
    def __init__(self, program: str, origin: str, dns: str = "/slow-dns"):
        super().__init__(program, env={"ZELQ_DOH_URL": origin + dns,
                                       "ZELQ_RDAP_BOOTSTRAP_URL": origin + "/slow-bootstrap.json"})
        settings = self.call("get_settings", {})
        settings["crawl"]["max_pages"] = 1000
        settings["crawl"]["rate_limit_rps"] = 20
        self.call("save_settings", {"settings": settings})

    def call_in_background(self, command: str, args: dict):
        def call():
            try:
                self.call(command, args, timeout=120)
            except Exception:  # noqa: BLE001 (the reply of a call cut short by the end is of no interest)
                pass
        threading.Thread(target=call, daemon=True).start()

    def status(self, run_id: int):
        return self.call("get_run", {"runId": run_id})["status"]

    def end(self) -> dict:
        """SIGTERM, and the time until the process has ended (killed after 180 s)."""
        if self.child.poll() is not None:
            return {"seconds": None, "exit": self.child.returncode}
        signalled = time.monotonic()
        self.child.terminate()
        try:
            code = self.child.wait(timeout=180)
        except subprocess.TimeoutExpired:
            self.child.kill()
            code = self.child.wait()
        return {"seconds": round(time.monotonic() - signalled, 3), "exit": code}

    def stop(self, keep: bool = False):
        self.end()
        super().stop(keep)


def crawled(status) -> int:
    """The pages a Crawling status counts; 0 for any other status."""
    return status.get("Crawling", {}).get("crawled", 0) if isinstance(status, dict) else 0


def finished(status) -> bool:
    return status in ("Done", "Cancelled") or (isinstance(status, dict) and "Failed" in status)


def start_work(app: App, work: str, origin: str, robots: dict):
    """Starts `work` and returns once it is under way on the server (with its run, if any)."""
    since = len(Handler.requests)
    if work == "idle":
        return None
    if work == "backlink_check":
        run = app.call("start_audit", {"url": origin + "/", "mode": "SingleUrl"})
        wait_for(lambda: finished(app.status(run)))
        target = app.call("get_run", {"runId": run})["target_id"]
        since = len(Handler.requests)
        # A source must be on another host than the site.
        source = origin.replace("127.0.0.1", "127.0.0.2")
        app.call_in_background("check_backlink", {"targetId": target, "sourceUrl": source + "/source"})
        wait_for(lambda: asked("/source", since))
        return None
    if work in ("lookup_question", "lookup_bootstrap"):
        app.call_in_background("lookup_domain", {"input": "example.test"})
        wait_for(lambda: asked("/slow-dns" if work == "lookup_question" else "/slow-bootstrap.json", since))
        return None
    if work == "audit_fetch":
        run = app.call("start_audit", {"url": origin + "/", "mode": {"SiteCrawl": {"max_pages": 1000}}})
        wait_for(lambda: asked("/silent", since))
        return run
    # A robots fill begins once the root's batch shows in the progress.
    run = app.call("start_audit", {"url": robots[work.split(":", 1)[1]] + "/",
                                   "mode": {"SiteCrawl": {"max_pages": 1000}}})
    wait_for(lambda: crawled(app.status(run)) >= 1, limit=120)
    return run


def measure_end(program: str, origin: str, robots: dict, work: str) -> dict:
    app = App(program, origin, "/fast-dns" if work == "lookup_bootstrap" else "/slow-dns")
    try:
        run = start_work(app, work, origin, robots)
        phase = app.status(run) if run else None
        result = app.end()
        result["phase_at_signal"] = phase
        return result
    finally:
        app.stop()


def measure_cancel(program: str, origin: str, robots: dict, shape: str) -> dict:
    app = App(program, origin)
    try:
        site = robots[shape]
        started = time.monotonic()
        run = app.call("start_audit", {"url": site + "/", "mode": {"SiteCrawl": {"max_pages": 1000}}})
        shown = []

        def crawled_root():
            status = app.status(run)
            if not shown or shown[-1] != status:
                shown.append(status)
            return crawled(status) >= 1

        wait_for(crawled_root, limit=120)
        time.sleep(0.5)  # into the fill
        crawled_root()
        phase = shown[-1]
        asked_at = time.monotonic()
        app.call("cancel_audit", {"runId": run})
        answered = time.monotonic()
        before = cpu_seconds(app.child.pid)
        time.sleep(CPU_WINDOW)
        used = cpu_seconds(app.child.pid) - before
        return {"phase_at_cancel": phase, "cancel_answer_s": round(answered - asked_at, 3),
                "cpu_s_in_3s_after": round(used, 2), "progress_shown": shown,
                "status_after": app.status(run), "seconds_to_cancel": round(asked_at - started, 2)}
    finally:
        app.stop()


def measure_audit(program: str, origin: str, robots: dict, shape: str) -> dict:
    app = App(program, origin)
    try:
        before = cpu_seconds(app.child.pid)
        started = time.monotonic()
        run = app.call("start_audit", {"url": robots[shape] + "/", "mode": {"SiteCrawl": {"max_pages": 1000}}})
        while not finished(status := app.status(run)):
            time.sleep(0.2)
        return {"cpu_s": round(cpu_seconds(app.child.pid) - before, 2),
                "wall_s": round(time.monotonic() - started, 2), "status": status}
    finally:
        app.stop()


def median_of(samples: list, key: str):
    values = [s[key] for s in samples if isinstance(s.get(key), (int, float))]
    return round(statistics.median(values), 3) if values else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", nargs="*", default=["end", "cancel", "audit"])
    parser.add_argument("--shapes", nargs="*", default=list(ROBOTS_SHAPES), choices=ROBOTS_SHAPES)
    parser.add_argument("--services", nargs="*", default=list(SERVICE_WORKS), choices=SERVICE_WORKS,
                        help="the work other than robots fills in flight for 'end'")
    options = parser.parse_args()

    origin = serve()
    serve(address="127.0.0.2", port=int(origin.rsplit(":", 1)[1]))  # the same answers on another host
    robots = {}
    for shape in ROBOTS_SHAPES:
        Handler.robots[shape] = robots_rules(shape)
        robots[shape] = serve(shape)

    works = [work for work in SERVICE_WORKS if work in options.services]
    works += [f"robots_fill:{shape}" for shape in options.shapes]
    for named in options.programs:
        name, program = named.split("=", 1)
        if "end" in options.only:
            for work in works:
                samples = [measure_end(program, origin, robots, work) for _ in range(options.repeat)]
                print(json.dumps({"program": name, "measure": "end", "work": work,
                                  "median_s": median_of(samples, "seconds"), "samples": samples}), flush=True)
        if "cancel" in options.only:
            for shape in options.shapes:
                samples = [measure_cancel(program, origin, robots, shape) for _ in range(options.repeat)]
                print(json.dumps({"program": name, "measure": "cancel", "shape": shape,
                                  "median_cpu_s_in_3s_after": median_of(samples, "cpu_s_in_3s_after"),
                                  "samples": samples}), flush=True)
        if "audit" in options.only:
            for shape in options.shapes:
                samples = [measure_audit(program, origin, robots, shape) for _ in range(options.repeat)]
                print(json.dumps({"program": name, "measure": "audit", "shape": shape,
                                  "median_cpu_s": median_of(samples, "cpu_s"),
                                  "median_wall_s": median_of(samples, "wall_s"), "samples": samples}), flush=True)


if __name__ == "__main__":
    main()
