#!/usr/bin/env bash
# Installs what building, testing and packaging Trovander needs on Debian (run as root, or with sudo at
# hand): cpack -G DEB wants dpkg-shlibdeps (dpkg-dev) and file, the package's test man.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libncurses-dev libvterm-dev lrzsz faketime tmux
  clang-14 libclang-rt-14-dev libfuzzer-14-dev minicom socat telnet nodejs
  dpkg-dev file man-db "$@")
# A nodejs that brings its own npm (not Debian's) conflicts with the npm package.
command -v npm > /dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq < /dev/null
  "${as_root[@]}" apt-get install -y -qq "${missing[@]}" < /dev/null
fi
# The web-terminal caller of the end-to-end tests: zmodem.js and @xterm/headless, as locked.
(cd "$(dirname "$0")/../tests/node" && npm ci --no-audit --no-fund --loglevel=error < /dev/null)
