#!/usr/bin/env bash
# Web: wrk against the station's web server and against nginx serving the
# same page bytes with "Connection: close", at several connection counts,
# for the plain page and for a page request that carries a command. Both on
# loopback ports; nginx runs from a config of its own in a temporary folder
# and is stopped with the station when this script ends.
set -euo pipefail

usage() {
  echo "Usage: bench/web.sh --tarvik PATH --raw DIR [--seconds N] [--connections \"1 16 32\"]" >&2
  exit 2
}

tarvik= raw= seconds=10 connections="1 16 32"
while [ $# -gt 0 ]; do
  case "$1" in
    --tarvik) tarvik="${2:?}"; shift 2 ;;
    --raw) raw="${2:?}"; shift 2 ;;
    --seconds) seconds="${2:?}"; shift 2 ;;
    --connections) connections="${2:?}"; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$tarvik" ] && [ -n "$raw" ] || usage
for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "web: $tool is missing; run scripts/install-deps.sh --bench" >&2; exit 1; }
done

here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvik-web-bench-XXXXXX")"
station_pid= nginx_pid=
finish() {
  [ -n "$station_pid" ] && kill -TERM "$station_pid" 2>/dev/null && wait "$station_pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill -QUIT "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

free_port() {
  local port
  for port in $(shuf -i 20000-60000 -n 100); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

wait_for_page() { # url
  local i
  for i in $(seq 1 200); do
    curl -sf -o /dev/null "$1" && return 0
    sleep 0.1
  done
  return 1
}

# The station: a copy beside its own settings file, offscreen, serving on loopback.
station_port="$(free_port)"
mkdir -p "$work/station/config"
cp "$tarvik" "$work/station/tarvik"
printf '%s\n' "[Settings]" "ServerHTTPLocalPort=$station_port" "Authenticate=0" \
  "ServerHTTPLocalAddress=127.0.0.1" "ServerHTTP=1" > "$work/station/tarvik.ini"
(cd "$work/station" && QT_QPA_PLATFORM=offscreen HOME="$work/station" XDG_CONFIG_HOME="$work/station/config" \
  XDG_RUNTIME_DIR="$work/station" exec ./tarvik </dev/null >"$work/station.out" 2>&1) &
station_pid=$!
wait_for_page "http://127.0.0.1:$station_port/" || { echo "web: the station did not answer" >&2; cat "$work/station.out" >&2; exit 1; }

# nginx with the very bytes the station serves.
nginx_port="$(free_port)"
mkdir -p "$work/nginx/www" "$work/nginx/temp"
curl -sf -o "$work/nginx/www/index.html" "http://127.0.0.1:$station_port/"
# Started as root, nginx serves from an unprivileged worker: let it read the page.
chmod a+rx "$work" "$work/nginx" "$work/nginx/www"
chmod a+r "$work/nginx/www/index.html"
cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx/www;
    location / {
      index index.html;
      default_type text/html;
      add_header Cache-Control "no-store, no-cache";
    }
  }
}
CONF
nginx -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
wait_for_page "http://127.0.0.1:$nginx_port/" || { echo "web: nginx did not answer" >&2; cat "$work/nginx/error.log" >&2; exit 1; }
cp "$work/nginx/nginx.conf" "$raw/web-nginx.conf"

# One wrk run; prints the WRK line.
run_wrk() { # server port target connections
  local threads=$(( $4 < $(nproc) ? $4 : $(nproc) ))
  local kind=page
  [ "$3" != / ] && kind=command
  local out="$raw/web-$1-$kind-c$4.txt"
  echo "wrk -t$threads -c$4 -d${seconds}s --latency -s bench/wrk_report.lua http://127.0.0.1:PORT$3" > "$out"
  wrk -t"$threads" -c"$4" -d"${seconds}s" --latency -s "$here/wrk_report.lua" "http://127.0.0.1:$2$3" >> "$out" 2>&1 || true
  grep '^WRK ' "$out" | tail -1
}

field() { # line name
  sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<<"$1"
}

ms() { # microseconds
  awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'
}

rows="$raw/web.tsv"
printf 'Measure\tMedian (or value)\tp99\tMax\tRatio to anchor\tGoal\tGoal met\n' > "$rows"
: > "$raw/web.log"
for target in "/" "/?cmd=2&id=1&speed=32"; do
  for c in $connections; do
    declare -A rate=() line=()
    for server in station nginx; do
      port=$station_port
      [ "$server" = nginx ] && port=$nginx_port
      line[$server]="$(run_wrk "$server" "$port" "$target" "$c")"
      echo "$server GET $target c=$c: ${line[$server]}" | tee -a "$raw/web.log" >&2
      req=$(field "${line[$server]}" requests); dur=$(field "${line[$server]}" duration_us)
      rate[$server]=$(awk -v r="${req:-0}" -v d="${dur:-0}" 'BEGIN { printf "%.0f", (d > 0 ? r * 1e6 / d : 0) }')
    done
    for server in station nginx; do
      l="${line[$server]}"
      if [ -z "$l" ]; then
        printf '%s\tno result\t\t\t\t\t\n' "$server, GET $target, $c conn." >> "$rows"
        continue
      fi
      errors=$(( $(field "$l" connect) + $(field "$l" read) + $(field "$l" write) + $(field "$l" timeout) ))
      non2xx=$(field "$l" non2xx)
      measure="$server, GET $target, $c conn.: ${rate[$server]} req/s, $errors socket errors, $non2xx non-2xx"
      if [ "$server" = station ]; then
        ratio=$(awk -v s="${rate[station]}" -v n="${rate[nginx]}" 'BEGIN { if (n > 0) printf "%.2f", s / n }')
        met=no
        if awk -v r="${ratio:-0}" -v p="$(field "$l" p99_us)" 'BEGIN { exit !(r >= 0.8 && p < 10000) }' &&
           [ "$errors" -eq 0 ] && [ "$non2xx" -eq 0 ]; then
          met=yes
        fi
        goal="≥ 0.8 × nginx, p99 < 10 ms, no errors, no non-2xx"
      else
        ratio= goal= met=
      fi
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$measure" "$(ms "$(field "$l" p50_us)")" "$(ms "$(field "$l" p99_us)")" \
        "$(ms "$(field "$l" max_us)")" "$ratio" "$goal" "$met" >> "$rows"
    done
    unset rate line
  done
done
