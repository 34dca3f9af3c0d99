#!/usr/bin/env python3
"""The page's calls beside local clients that hold the page server's connections, per program.

For every program given, the script starts `zelqor --serve` with a workspace of its own and
audits one page of a small site served here, so that `get_run` and `list_runs` have a run to
read. Then, for each variant, it opens the hostile clients and keeps them open for a while:
  - "quiet": none, for comparison;
  - "non-reading": clients with a small receive buffer that pipeline 20 GETs of the page's script
    and never read the answers;
  - "slow-reading": the same clients, reading one byte every 2 seconds.
A client whose connection the server closes connects again at once. Beside them, the page's
calls go on fresh connections, one every 100 ms (a call that takes longer delays the next),
alternately `get_run` and `list_runs`, with the token, Host and Origin the page sends; a call counts as failed when it does not end in a reply
envelope within 10 s (a reset, a refusal, a time-out). It prints, per program and variant: calls,
failures, the median and the slowest answered call, and how often the server closed a hostile
client.

Usage: page_lockout.py NAME=PROGRAM [NAME=PROGRAM ...] [--clients N] [--seconds S]
       [--variants quiet non-reading slow-reading]
"""

import argparse
import http.client
import http.server
import json
import os
import re
import select
import socket
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from served_zelqor import ServedZelqor  # noqa: E402

SCRIPT = re.compile(r'<script[^>]*src="(/assets/[^"]+\.js)"')
PIPELINED = 20
RECEIVE_BUFFER = 4096
SLOW_READ_PAUSE = 2.0
CALL_TIMEOUT = 10.0
CALL_INTERVAL = 0.1


class SiteHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):  # noqa: N802 (the server's naming)
        body = (b"<!doctype html><html lang=en><head><meta charset=utf-8><title>A page</title></head>"
                b"<body><h1>A page</h1><p>Some text.</p></body></html>")
        status = 404 if self.path in ("/robots.txt", "/sitemap.xml") else 200
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Zelqor(ServedZelqor):
    def __init__(self, program: str):
        super().__init__(program, prefix="zelqor-lockout-")

    def call(self, command: str, args: dict):
        """One call as the page makes it, on a fresh connection; the reply's value, or raises."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=CALL_TIMEOUT)
        try:
            connection.request("POST", f"/ipc/{command}", body=json.dumps(args).encode(),
                               headers={"Content-Type": "application/json", "X-Zelqor-Token": self.token,
                                        "Origin": self.origin})
            envelope = json.loads(connection.getresponse().read())
        finally:
            connection.close()
        if not envelope.get("ok"):
            raise RuntimeError(f"{command}: {envelope.get('error')}")
        return envelope["value"]

    def script_path(self) -> str:
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=CALL_TIMEOUT)
        try:
            connection.request("GET", "/")
            page = connection.getresponse().read().decode()
        finally:
            connection.close()
        return SCRIPT.search(page).group(1)


class HostileClients:
    """Clients that pipeline GETs of the script and never read, or read a byte every 2 s."""

    def __init__(self, port: int, script: str, count: int, slow: bool):
        request = f"GET {script} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
        self.requests = request * PIPELINED
        self.port, self.count, self.slow = port, count, slow
        self.closed_by_server = 0
        self.answered = set()
        self.stopping = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def connect(self) -> socket.socket:
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
        client.settimeout(5)
        try:
            client.connect(("127.0.0.1", self.port))
            client.sendall(self.requests)
        except OSError:
            pass
        client.setblocking(False)
        return client

    def run(self):
        clients = {}
        next_read = {}
        poller = select.poll()
        for _ in range(self.count):
            client = self.connect()
            clients[client.fileno()] = client
            next_read[client.fileno()] = time.monotonic() + SLOW_READ_PAUSE
            poller.register(client, select.POLLRDHUP)
        while not self.stopping:
            for fd, events in poller.poll(20):
                if events & (select.POLLRDHUP | select.POLLHUP | select.POLLERR):
                    poller.unregister(fd)
                    clients.pop(fd).close()
                    self.closed_by_server += 1
                    client = self.connect()
                    clients[client.fileno()] = client
                    next_read[client.fileno()] = time.monotonic() + SLOW_READ_PAUSE
                    poller.register(client, select.POLLRDHUP)
            now = time.monotonic()
            for fd, client in clients.items():
                if fd not in self.answered:
                    try:
                        if client.recv(1, socket.MSG_PEEK):
                            self.answered.add(fd)
                    except OSError:
                        pass
                if self.slow and now >= next_read[fd]:
                    try:
                        client.recv(1)
                    except OSError:
                        pass
                    next_read[fd] = now + SLOW_READ_PAUSE
        for client in clients.values():
            client.close()

    def stop(self):
        self.stopping = True
        self.thread.join()


def site_with_a_run(app: Zelqor, site: str):
    run = app.call("start_audit", {"url": site, "mode": "SingleUrl"})
    run_id = run["id"] if isinstance(run, dict) else run
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        summary = app.call("get_run", {"runId": run_id})
        if summary.get("status") in ("Done", "Cancelled") or "Failed" in json.dumps(summary.get("status")):
            return run_id, summary["target_id"]
        time.sleep(0.1)
    raise RuntimeError("the audit did not end")


def measure(program: str, site: str, variant: str, clients: int, seconds: float) -> dict:
    app = Zelqor(program)
    try:
        run_id, target_id = site_with_a_run(app, site)
        clients = 0 if variant == "quiet" else clients
        hostile = HostileClients(app.port, app.script_path(), clients, variant == "slow-reading")
        # The server is full of unread answers before the page's calls begin.
        settle = time.monotonic() + 10
        while len(hostile.answered) < min(clients, 128) and time.monotonic() < settle:
            time.sleep(0.05)
        times, failures, errors = [], 0, {}
        end = time.monotonic() + seconds
        calls = [("get_run", {"runId": run_id}), ("list_runs", {"targetId": target_id})]
        number = 0
        while time.monotonic() < end:
            command, args = calls[number % 2]
            number += 1
            started = time.monotonic()
            next_call = started + CALL_INTERVAL
            try:
                app.call(command, args)
                times.append(time.monotonic() - started)
            except Exception as error:  # noqa: BLE001 (every failure of a call counts the same)
                failures += 1
                errors[type(error).__name__] = errors.get(type(error).__name__, 0) + 1
            time.sleep(max(0.0, next_call - time.monotonic()))
        hostile.stop()
        return {"clients": clients, "calls": number, "failed": failures, "errors": errors,
                "median_ms": round(statistics.median(times) * 1000, 1) if times else None,
                "slowest_ms": round(max(times) * 1000, 1) if times else None,
                "hostile_answered": len(hostile.answered), "hostile_closed_by_server": hostile.closed_by_server}
    finally:
        app.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--variants", nargs="+", default=["quiet", "non-reading", "slow-reading"])
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM")
    options = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SiteHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    site = f"http://127.0.0.1:{server.server_address[1]}/"
    for variant in options.variants:
        for named in options.programs:
            name, program = named.split("=", 1)
            result = measure(program, site, variant, options.clients, options.seconds)
            print(json.dumps({"program": name, "variant": variant, **result}), flush=True)
    server.shutdown()


if __name__ == "__main__":
    sys.exit(main())
