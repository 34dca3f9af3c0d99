#!/usr/bin/env python3
"""Peak memory of single-page work on the amp shape of hostile_site.py, one fresh process each.

The amp site is served on 127.0.0.1 with its long URLs at --url-bytes N (a page URL of about N
bytes carrying 4,990 links of about N bytes each once resolved). For every program given, each
measurement starts its own `zelqor --serve` with a workspace of its own and prints one JSON line:
- redirect: a single-page audit of the short address /go/1, which answers 302 to the amp page 1;
- page: a single-page audit of the amp page's own URL;
  both polled with `get_run` until the run ends: VmHWM of /proc/PID/status afterwards (the exact
  resident peak of the process), seconds, final status (a failure carries its cause);
- backlink: `check_backlink` of the amp page as the source. Its target is made first by a
  single-page audit of the site's root, addressed as http://localhost:PORT/ because a source on
  the target's own host is refused. Then VmRSS and VmHWM before the check, the peak is reset
  (clear_refs) where the kernel allows it, and VmHWM after the check is the check's own peak
  ("vmhwm_reset": whether the reset took; without it the peak includes the start and the root's
  audit). The check's seconds, result and resident samples taken meanwhile come with it.

Usage: single_page_memory.py NAME=PROGRAM [NAME=PROGRAM ...] [--url-bytes N ...] [--settle S]
                             [--only redirect|page|backlink ...]
"""

import argparse
import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hostile_site import HostileHandler, Zelqor, hwm_mib, record_failure, rss_mib, serve  # noqa: E402

MEASUREMENTS = ("redirect", "page", "backlink")


def audit_single(app: Zelqor, url: str, timeout: float = 1800) -> dict:
    """A single-page audit of `url`, polled until it ends."""
    started = time.monotonic()
    run_id = app.call("start_audit", {"url": url, "mode": "SingleUrl"})
    status, run = None, {}
    while time.monotonic() - started < timeout:
        run = app.call("get_run", {"runId": run_id})
        status = run.get("status")
        if status in ("Done", "Cancelled") or (isinstance(status, dict) and "Failed" in status):
            break
        time.sleep(0.05)
    return {"status": status, "seconds": round(time.monotonic() - started, 2), "target_id": run.get("target_id")}


def reset_peak(pid: int) -> bool:
    """Resets the process's VmHWM to its current resident size (Linux: 5 > clear_refs)."""
    before = hwm_mib(pid)
    try:
        with open(f"/proc/{pid}/clear_refs", "w") as clear:
            clear.write("5")
    except OSError:
        return False
    return hwm_mib(pid) <= before


def sampled_during(pid: int, work) -> tuple:
    """Runs `work()` while sampling the resident size every 20 ms; returns (result, peak MiB)."""
    done, peak = threading.Event(), [0.0]

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_mib(pid))
            done.wait(0.02)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    try:
        return work(), peak
    finally:
        done.set()
        sampler.join()


def measure(program: str, what: str, origin: str, page_url: str, settle: float) -> dict:
    app = Zelqor(program)
    pid = app.child.pid
    result = {}
    try:
        time.sleep(settle)
        result["idle_rss_mib"] = round(rss_mib(pid), 1)
        if what == "redirect":
            result.update(audit_single(app, origin + "/go/1"))
            result.pop("target_id")
        elif what == "page":
            result.update(audit_single(app, page_url))
            result.pop("target_id")
        else:
            root = audit_single(app, origin.replace("127.0.0.1", "localhost") + "/")
            result["target_status"] = root["status"]
            time.sleep(settle)
            result["rss_before_check_mib"] = round(rss_mib(pid), 1)
            result["vmhwm_before_check_mib"] = round(hwm_mib(pid), 1)
            result["vmhwm_reset"] = reset_peak(pid)
            asked = time.monotonic()
            reply, peak = sampled_during(pid, lambda: app.call_raw(
                "check_backlink", {"targetId": root["target_id"], "sourceUrl": page_url}, timeout=1800))
            result["seconds"] = round(time.monotonic() - asked, 2)
            result["peak_rss_sampled_mib"] = round(peak[0], 1)
            envelope = json.loads(reply)
            if envelope.get("ok"):
                value = envelope["value"]
                result["check"] = {key: value.get(key) for key in ("status", "http_status", "detail")}
            else:
                result["check_error"] = envelope.get("error")
        result["vmhwm_mib"] = round(hwm_mib(pid), 1)
    except Exception as error:  # noqa: BLE001 (a bench records what went wrong and goes on)
        record_failure(result, app, pid, error)
    finally:
        app.stop()
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--url-bytes", type=int, nargs="+", default=[60000])
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--only", choices=MEASUREMENTS, nargs="+", default=list(MEASUREMENTS))
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM")
    options = parser.parse_args()
    for url_bytes in options.url_bytes:
        server, origin = serve("amp", url_bytes)
        page_url = HostileHandler.shape.page_url(1)
        for named in options.programs:
            name, program = named.split("=", 1)
            for what in options.only:
                result = measure(program, what, origin, page_url, options.settle)
                print(json.dumps({"program": name, "measure": what, "url_bytes": url_bytes,
                                  "page_url_bytes": len(page_url), **result}), flush=True)
        server.shutdown()
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
