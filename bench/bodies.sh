#!/usr/bin/env bash
# Answer bodies of the running helper, side by side with peers in the same run:
#   file    /v1/file of the largest installed font on one connection, vs nginx serving the same
#           file and vs a plain loopback copy of it
#   fonts   /v1/fonts at 64 connections (wrk), vs nginx serving the same JSON bytes
#
# The peer, as fair as it can be made: the same client (wrk, or bodies_client.py) for both, kept
# alive for both; the same body bytes (checked before any figure is taken); nginx with sendfile
# and tcp_nopush (its own best way of sending a file: the headers corked until the file's first
# piece) and as many worker processes as the helper has I/O threads (ServerSettings::ioThreads,
# 2: NGINX_WORKERS), so each side has the same number of threads that answer. nginx keeps no
# access log, while the helper writes a line per list answer: that part is the peer's to gain.
#   memory  RSS at rest after the first scan; peak and after-load RSS with CLIENTS clients that
#           fetch the largest font while reading one byte in a thousand; hello p99 meanwhile
#   soak    a mixed load for SOAK_SECONDS: RSS at the start, its peak, at the end
# Needs nginx-light and wrk (Debian). Not part of the test command.
#
#   bench/bodies.sh [helper binary]     (default build/native/morvanta-helper)
#   env: SECTIONS="file fonts memory soak" CLIENTS=1000 SLOW_SECONDS=20 SOAK_SECONDS=600
#        SOAK_CLIENTS=8 WRK_SECONDS=10 FONTS_CONNECTIONS="1 64" NGINX_WORKERS=2
# bench/rounds.sh runs one section for several helper binaries in interleaved rounds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
helper=$(realpath "${1:-$here/../build/native/morvanta-helper}")
SECTIONS=${SECTIONS:-"file fonts memory soak"}
CLIENTS=${CLIENTS:-1000}
SLOW_SECONDS=${SLOW_SECONDS:-20}
SOAK_SECONDS=${SOAK_SECONDS:-600}
SOAK_CLIENTS=${SOAK_CLIENTS:-8}
WRK_SECONDS=${WRK_SECONDS:-10}
FONTS_CONNECTIONS=${FONTS_CONNECTIONS:-"1 64"}
NGINX_WORKERS=${NGINX_WORKERS:-2}
client="python3 $here/bodies_client.py"

for tool in nginx wrk python3 curl; do
  command -v "$tool" >/dev/null || { echo "bodies.sh: $tool is needed (apt-get install nginx-light wrk)" >&2; exit 2; }
done

tmp=$(mktemp -d)
chmod 755 "$tmp"  # nginx's workers run as another user when started by root
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The helper, with a home of its own so that it writes nothing of the user's.
hport=$(free_port)
mkdir -p "$tmp/home"
HOME=$tmp/home XDG_DATA_HOME=$tmp/home/.local/share XDG_CONFIG_HOME=$tmp/home/.config \
  XDG_CACHE_HOME=$tmp/home/.cache "$helper" --serve --port "$hport" >"$tmp/helper.out" 2>&1 &
hpid=$!
pids+=("$hpid")
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$hport/v1/hello" | grep -q '"os":"' && break
  sleep 0.2
done
curl -sf "http://127.0.0.1:$hport/v1/fonts" >"$tmp/fonts.json"
sleep 2
rest_kib=$(awk '/VmRSS/ {print $2}' "/proc/$hpid/status")
echo "{\"what\":\"rest\",\"rss_MB\":$(( rest_kib / 1024 )),\"list_bytes\":$(stat -c %s "$tmp/fonts.json")}"

# The largest font file of the list, and its face's id (SHA-256 of "path#index").
read -r big big_id big_size < <(python3 - "$tmp/fonts.json" <<'EOF'
import hashlib, json, os, subprocess, sys
ids = set(f["id"] for fam in json.load(open(sys.argv[1]))["families"] for f in fam["faces"])
files = set(subprocess.run(["fc-list", "--format", "%{file}\n"], capture_output=True, text=True).stdout.split())
for path in sorted(files, key=lambda p: -os.path.getsize(p) if os.path.exists(p) else 0):
    for key in (path + "#0", path + "#"):
        fid = hashlib.sha256(key.encode()).hexdigest()[:16]
        if fid in ids:
            print(path, fid, os.path.getsize(path)); sys.exit()
EOF
)
echo "{\"what\":\"largest font\",\"path\":\"$big\",\"bytes\":$big_size}"

# nginx on a free port, serving the same file and the same JSON bytes.
nport=$(free_port)
mkdir -p "$tmp/www" "$tmp/nginx"
chmod 755 "$tmp/www"
cp "$big" "$tmp/www/font"
cp "$tmp/fonts.json" "$tmp/www/fonts.json"
cat >"$tmp/nginx/nginx.conf" <<EOF
worker_processes $NGINX_WORKERS;
daemon off;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  default_type application/octet-stream;
  server { listen 127.0.0.1:$nport; root $tmp/www; }
}
EOF
nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" &
pids+=("$!")
sleep 0.5

# Both serve the same bytes, or no figure is worth taking; and how long each one's headers are.
for who in helper nginx; do
  if [ $who = helper ]; then url="http://127.0.0.1:$hport/v1/fonts"; else url="http://127.0.0.1:$nport/fonts.json"; fi
  curl -sf -D "$tmp/$who.head" -o "$tmp/$who.body" "$url"
  cmp -s "$tmp/$who.body" "$tmp/fonts.json" || { echo "bodies.sh: $who's list differs from the helper's first answer" >&2; exit 1; }
  echo "{\"what\":\"list answer\",\"server\":\"$who\",\"head_bytes\":$(stat -c %s "$tmp/$who.head"),\"body_bytes\":$(stat -c %s "$tmp/$who.body")}"
done

for section in $SECTIONS; do
  case $section in
    file)
      $client fetch "$hport" "/v1/file/$big_id" -n 10
      $client fetch "$nport" /font -n 10
      $client plain "$big" -n 10
      # The same two through curl (C, one connection per fetch), whose reading is faster than
      # Python's: the best of ten, in MB/s.
      for who in helper nginx; do
        if [ $who = helper ]; then url="http://127.0.0.1:$hport/v1/file/$big_id"; else url="http://127.0.0.1:$nport/font"; fi
        best=$(for _ in $(seq 10); do curl -s -o /dev/null -w '%{speed_download}\n' "$url"; done | sort -g | tail -1)
        echo "{\"what\":\"curl fetch\",\"server\":\"$who\",\"best_MBps\":$(python3 -c "print(round($best/1e6,1))")}"
      done
      ;;
    fonts)
      for c in $FONTS_CONNECTIONS; do
        for who in helper nginx; do
          if [ $who = helper ]; then url="http://127.0.0.1:$hport/v1/fonts"; else url="http://127.0.0.1:$nport/fonts.json"; fi
          t=$(( c < 4 ? c : 4 ))
          rps=$(wrk -t$t -c$c -d"${WRK_SECONDS}s" --latency "$url" | awk '/Requests\/sec/ {print $2}')
          echo "{\"what\":\"fonts\",\"server\":\"$who\",\"connections\":$c,\"requests_per_s\":$rps}"
          if [ $who = helper ]; then helper_rps=$rps; fi
        done
        echo "{\"what\":\"fonts ratio\",\"connections\":$c,\"ratio\":$(python3 -c "print(round($helper_rps/$rps,3))")}"
      done
      ;;
    memory)
      # Twice: the second burst shows whether what stays after the first is kept for reuse or
      # grows with every burst.
      for round in 1 2; do
        $client slow "$hport" "/v1/file/$big_id" --pid "$hpid" --length "$big_size" \
          --clients "$CLIENTS" --seconds "$SLOW_SECONDS"
      done
      ;;
    soak)
      ids=$(python3 -c 'import json,sys; print(",".join(f["id"] for fam in json.load(open(sys.argv[1]))["families"] for f in fam["faces"]))' "$tmp/fonts.json")
      $client soak "$hport" --pid "$hpid" --ids "$ids" --clients "$SOAK_CLIENTS" --seconds "$SOAK_SECONDS"
      ;;
  esac
done
