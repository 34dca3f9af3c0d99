#!/bin/sh
# Runs the keychain tests ($1) against a private Secret Service: a session bus of their own and a
# keyring daemon unlocked with a throw-away password, in a temporary home, so the user's own
# keychain is never touched. Skips (exit 77) only when this machine cannot run a session bus.
set -u
test_binary="$1"
if ! command -v dbus-run-session >/dev/null 2>&1 || ! dbus-run-session -- true >/dev/null 2>&1; then
  echo "SKIP: this machine cannot run a D-Bus session bus (dbus-run-session failed)"
  exit 77
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  printf "zelqor-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null || {
    echo "gnome-keyring-daemon could not start a secret service" >&2
    exit 1
  }
  "$0"' "$test_binary"
