#!/usr/bin/env bash
# Installs the Debian packages Zelqor builds, tests and runs with. Idempotent: packages that are
# already present are skipped, and apt is only consulted when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  libsqlite3-dev libcurl4-openssl-dev libgumbo-dev libpugixml-dev libidn2-dev libicu-dev
  nlohmann-json3-dev libssl-dev libspdlog-dev libfmt-dev
  libbrotli-dev brotli libcpp-httplib-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev
  xdg-utils dbus-daemon gnome-keyring iproute2 util-linux
  nodejs npm
  clang libclang-rt-14-dev
  xvfb xauth libxtst-dev chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node.js and npm may come from outside Debian on a developer machine; keep those.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
