#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Tarvik need,
# and only those that are missing (clang and its sanitizer and libFuzzer
# runtime for the fuzz targets among them), then the browser test's npm package from
# its lock file. Quiet and quick when everything is present.
# With --bench, also what `make bench` needs: Google Benchmark, wrk, nginx
# (run by the bench from its own config, never as a service) and curl.
set -euo pipefail

bench=0
for argument in "$@"; do
  case "$argument" in
    --bench) bench=1 ;;
    *) echo "Usage: scripts/install-deps.sh [--bench]" >&2; exit 2 ;;
  esac
done

root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  cmake
  ninja-build
  g++
  make
  pkg-config
  qt6-base-dev
  libsdl2-dev
  # HTTPS for the web panel; its tests make certificates with openssl and
  # fetch over TLS with curl.
  libssl-dev
  # tarvikd's notifications to systemd, and the check of its unit.
  libsystemd-dev
  systemd
  openssl
  curl
  # The video window (GStreamer: rtspsrc, souphttpsrc, v4l2src, the decoders),
  # and tarvik-sim's camera (gst-rtsp-server, the x264 encoder).
  libgstreamer1.0-dev
  libgstreamer-plugins-base1.0-dev
  libgstrtspserver-1.0-dev
  gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly
  gstreamer1.0-libav
  gstreamer1.0-tools
  # The MQTT bridge, and the broker and clients its tests run.
  libmosquitto-dev
  mosquitto
  mosquitto-clients
  libgtest-dev
  libgmock-dev
  fonts-liberation
  chromium
  # The icon's PNG sizes are rendered from its SVG.
  librsvg2-bin
  # `make package`: CPack finds the run-time dependencies with dpkg-shlibdeps,
  # and the programs to look at with file.
  dpkg-dev
  file
  # The package test checks the libraries the programs link (objdump), the
  # menu entry, the software-centre file and the manual pages.
  binutils
  desktop-file-utils
  appstream
  man-db
  # The fuzz targets: clang with its sanitizer and libFuzzer runtime.
  clang-14
  libclang-rt-14-dev
)
if [ "$bench" = 1 ]; then
  packages+=(libbenchmark-dev wrk nginx curl)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
# Node.js may come from another source than Debian (whose nodejs then counts
# as missing although node runs), and its npm with it: ask for the commands.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sudo=()
  elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "install-deps: missing ${missing[*]}, and this is not root and has no sudo" >&2
    exit 1
  fi

  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser test drives Debian's Chromium through playwright-core, pinned by
# tests/e2e/package-lock.json. `npm ci` installs exactly that, and only when
# the lock file is newer than the last install. No browser is downloaded:
# playwright-core has none of its own, and install scripts are not run.
e2e="$root/tests/e2e"
if [ ! -f "$e2e/node_modules/.package-lock.json" ] ||
   [ "$e2e/package-lock.json" -nt "$e2e/node_modules/.package-lock.json" ]; then
  node_major="$(node -p 'process.versions.node.split(".")[0]')"
  if [ "$node_major" -lt 20 ]; then
    echo "install-deps: Node.js $(node --version) is too old for the browser test, which needs 20 or newer" >&2
  fi
  echo "install-deps: installing the browser test's npm packages in tests/e2e"
  (cd "$e2e" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
