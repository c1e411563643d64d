#!/usr/bin/env bash
# Takes docs/screenshot.png: the station beside its video window on
# tarvik-sim's camera, as `make demo` shows them, on a virtual screen (Xvfb),
# so the picture is the same on any machine. Run after a build; it uses what
# is built (the `default` preset unless --build-dir says otherwise).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$root/build/default"
out="$root/docs/screenshot.png"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift 2 ;;
    --out) out="${2:?--out needs a file}"; shift 2 ;;
    -h|--help) echo "Usage: scripts/screenshot.sh [--build-dir DIR] [--out FILE]"; exit 0 ;;
    *) echo "screenshot: unknown option '$1'" >&2; exit 2 ;;
  esac
done
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (apt install xvfb imagemagick)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The demo keeps the operator's keys from one run to the next: these place
# the two windows side by side on the virtual screen.
mkdir -p "$work/demo"
printf '%s\n' "[Settings]" Left=8 Top=8 ShowCmd=1 ID=1 PTZSpeed=32 Protocol=0 Authenticate=0 \
  PageControlTopPageIndex=0 VideoLeft=370 VideoTop=8 VideoWidth=800 VideoHeight=520 > "$work/demo/tarvik.ini"

cat > "$work/shoot.sh" <<SHOOT
#!/usr/bin/env bash
set -euo pipefail
"$root/scripts/demo.sh" --no-build --build-dir "$build_dir" --demo-dir "$work/demo" > "$work/demo.log" 2>&1 &
demo=\$!
# Long enough for the station to connect and the stream to play steadily.
sleep 8
import -window root "$out"
kill -TERM \$demo
wait \$demo || true
SHOOT
chmod +x "$work/shoot.sh"
xvfb-run -a -s "-screen 0 1180x540x24" "$work/shoot.sh"
echo "screenshot: wrote $out"
