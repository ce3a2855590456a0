#!/usr/bin/env bash
# Prepares seeds for http_request_fuzz at the sizes its limits sit at, under
# build/fuzz/seeds/http_request_fuzz, and prints that folder: a field value at and past the
# longest one a request may carry, a request line cut at the input limit (256 KiB), thousands of
# small fields, and a head just under and just over the 128 KiB header limit. Generated rather
# than committed: together they are about a megabyte of repeated bytes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out=build/fuzz/seeds/http_request_fuzz
mkdir -p "$out"
host=$'Host: 127.0.0.1:36687\r\n'
repeat() { head -c "$2" /dev/zero | tr '\0' "$1"; }
{
  printf 'GET /v1/hello HTTP/1.1\r\n%sX-Big: ' "$host"
  repeat a 65535
  printf '\r\n\r\n'
} >"$out/value-65535"
{
  printf 'GET /v1/hello HTTP/1.1\r\n%sX-Big: ' "$host"
  repeat a 70000
  printf '\r\n\r\nGET /v1/hello HTTP/1.1\r\n%s\r\n' "$host"
} >"$out/value-70000"
{
  printf 'GET /'
  repeat t 262000
  printf ' HTTP/1.1\r\n'
} | head -c 262144 >"$out/request-line-256k"
{
  printf 'GET /v1/fonts HTTP/1.1\r\n%s' "$host"
  for i in $(seq 10000 19999); do printf 'X-Small-%d: v\r\n' "$i"; done
  printf '\r\n'
} >"$out/fields-10000"
{
  printf 'GET /v1/fonts HTTP/1.1\r\n%sCookie: ' "$host"
  for i in $(seq 1 1300); do printf 'name%d=%s; ' "$i" "$(repeat v 90)"; done
  printf '\r\n\r\n'
} | head -c 131000 >"$out/head-under-limit"
{
  printf 'GET /v1/fonts HTTP/1.1\r\n%sCookie: ' "$host"
  for i in $(seq 1 1400); do printf 'name%d=%s; ' "$i" "$(repeat v 90)"; done
  printf '\r\n\r\n'
} >"$out/head-over-limit"
echo "$out"
