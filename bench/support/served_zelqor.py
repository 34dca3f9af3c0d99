"""`zelqor --serve` started for a bench script, with a workspace of its own."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

ADDRESS = re.compile(r"^(http://127\.0\.0\.1:(\d+))/#token=([0-9a-f]+)$", re.M)


class ServedZelqor:
    """The program serving its page on a port of its choice. `origin`, `port` and `token` are what
    the page is given; `home` holds the workspace; `child` is the process."""

    def __init__(self, program: str, prefix: str = "zelqor-bench-", env: dict = None, home: str = None):
        """`home` is the XDG_DATA_HOME of an earlier start to serve again; a new folder when absent."""
        self.home = home or tempfile.mkdtemp(prefix=prefix)
        env = dict(os.environ, **(env or {}), XDG_DATA_HOME=self.home, NO_COLOR="1")
        self.child = subprocess.Popen([program, "--serve", "--port", "0"], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
        output = ""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            output += self.child.stdout.readline()
            match = ADDRESS.search(output)
            if match:
                self.origin, self.port, self.token = match.group(1), int(match.group(2)), match.group(3)
                break
        else:
            self.child.kill()
            raise RuntimeError("no address printed:\n" + output)
        # Drained so that the program never blocks on a full pipe.
        threading.Thread(target=self.child.stdout.read, daemon=True).start()

    def stop(self, keep: bool = False):
        """Ends the program; its workspace is removed unless `keep`, when its folder is printed."""
        self.child.terminate()
        self.child.wait(timeout=60)
        if keep:
            print(json.dumps({"kept_workspace": self.home}), flush=True)
        else:
            shutil.rmtree(self.home, ignore_errors=True)
