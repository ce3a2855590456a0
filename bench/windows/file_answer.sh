#!/usr/bin/env bash
# /v1/file of one large installed font on one connection, from the Windows build under Wine,
# fetched with curl from the Linux side (Wine's sockets are this machine's), side by side in the
# same run with a plain loopback copy of the same file and with nginx serving it natively.
# Several helper executables may be given (for example one built before a change and one
# after): each is started in turn in the same prefix and measured the same way. Prints one JSON
# line per figure: the best and the median of ROUNDS fetches, in MB/s, and the answer's bytes
# compared with the file.
#
#   bench/windows/file_answer.sh [label=path/to/helper.exe]...
#   env: FONT (default Debian's NotoSerifCJK-Regular.ttc, 26 MB), ROUNDS=10; the Wine prefix of
#        scripts/wine-prefix.sh, with a display and a wineserver running (see scripts/test.sh)
# Not part of the test command.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
ROUNDS=${ROUNDS:-10}
FONT=${FONT:-/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc}
[ -f "$FONT" ] || { echo "file_answer.sh: no font: set FONT" >&2; exit 2; }
size=$(stat -c %s "$FONT")
[ $# -gt 0 ] || set -- "helper=$root/build/windows/Morvanta Helper.exe"
source "$root/scripts/wine-prefix.sh"

tmp=$(mktemp -d)
chmod 755 "$tmp"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
winpath() { echo "Z:${1//\//\\}"; }

# best and median of ROUNDS curl fetches of url, in MB/s
measure() {
  for _ in $(seq "$ROUNDS"); do curl -s -o /dev/null -w '%{speed_download}\n' "$1"; done |
    python3 -c 'import statistics,sys; r=[float(x)/1e6 for x in sys.stdin]; print(round(max(r),1), round(statistics.median(r),1))'
}

echo "{\"what\":\"font\",\"path\":\"$FONT\",\"bytes\":$size}"
python3 "$root/bench/bodies_client.py" plain "$FONT" -n "$ROUNDS"

if command -v nginx >/dev/null; then
  nport=$(free_port)
  mkdir -p "$tmp/www" "$tmp/nginx"
  chmod 755 "$tmp/www"
  cp "$FONT" "$tmp/www/font"
  cat >"$tmp/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  default_type application/octet-stream;
  server { listen 127.0.0.1:$nport; root $tmp/www; }
}
CONF
  nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" &
  pids+=("$!")
  sleep 0.5
  read -r best median < <(measure "http://127.0.0.1:$nport/font")
  echo "{\"what\":\"curl fetch\",\"server\":\"nginx\",\"best_MBps\":$best,\"median_MBps\":$median}"
fi

for spec in "$@"; do
  label=${spec%%=*}
  exe=${spec#*=}
  port=$(free_port)
  data="$tmp/$label"
  mkdir -p "$data"
  # LOCALAPPDATA set inside the Windows side, so the helper's data folder is this run's own.
  printf '@set LOCALAPPDATA=%s\r\n@"%s" --serve --port %s\r\n' "$(winpath "$data")" "$(winpath "$exe")" "$port" >"$data/serve.cmd"
  setsid "$root/scripts/wine-run" cmd /c "$(winpath "$data/serve.cmd")" >"$data/out.txt" 2>&1 </dev/null &
  pids+=("$!")
  for _ in $(seq 150); do
    curl -sf "http://127.0.0.1:$port/v1/hello" >/dev/null && break
    sleep 0.2
  done
  curl -sf "http://127.0.0.1:$port/v1/fonts" >"$data/fonts.json"
  # The face whose file is the font: the first id whose answer has the font's length.
  id=
  for candidate in $(python3 -c 'import json,sys; print(" ".join(f["id"] for fam in json.load(open(sys.argv[1]))["families"] if "CJK" in fam.get("name", json.dumps(fam)) for f in fam["faces"]))' "$data/fonts.json"); do
    length=$(curl -sI "http://127.0.0.1:$port/v1/file/$candidate" | tr -d '\r' | awk 'tolower($1)=="content-length:" {print $2}')
    if [ "$length" = "$size" ]; then id=$candidate; break; fi
  done
  [ -n "$id" ] || { echo "file_answer.sh: $label does not list $FONT" >&2; exit 1; }
  curl -s -o "$data/got" "http://127.0.0.1:$port/v1/file/$id"
  same=false
  cmp -s "$data/got" "$FONT" && same=true
  read -r best median < <(measure "http://127.0.0.1:$port/v1/file/$id")
  echo "{\"what\":\"curl fetch\",\"server\":\"$label\",\"best_MBps\":$best,\"median_MBps\":$median,\"bytes_equal\":$same}"
  kill -- "-${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
  unset 'pids[-1]'
done
