#!/usr/bin/env bash
# The office service's speed on the last day of a campaign, side by side in one run on a private
# PostgreSQL server (Unix socket in a temporary folder, default durability settings), everything on
# loopback:
#   - PACKAGES packages of ENTRIES entries uploaded through the API by CLIENTS clients at once
#     (office-loadgen): the time to the receipt (50th/99th percentile), the uploads per second, and
#     the time until every package is stored;
#   - the command-line ingest of the same files (stockreturn-collect ingest --jobs 2);
#   - nginx alone taking the same request bodies to disk (client_body_in_file_only, answering 202);
#   - the service's memory after 1,000 packages were stored and after all of them;
#   - a pharmacy's status (API) and its list page with every pharmacy of the roster in the campaign.
# Usage: bench/office/run.sh [BUILD] [PACKAGES] [ENTRIES] [CLIENTS]   (defaults build, 20000, 50,
# 200; the service's workers from OFFICE_BENCH_WORKERS, default 4). With STOCKRETURN_BENCH_PACKAGES
# naming a folder, the packages are made there once and taken from there by later runs with the
# same PACKAGES and ENTRIES. Prints a Markdown table.
set -euo pipefail
build=${1:-build}
packages=${2:-20000}
entries=${3:-50}
clients=${4:-200}
office=$(realpath "$build/src/office/stockreturn-office")
collect=$(realpath "$build/src/collect/stockreturn-collect")
maker=$(realpath "$build/tests/collect-makepackages")
loadgen=$(realpath "$build/src/office/office-loadgen")
pgbin=${STOCKRETURN_PG_BIN:-/usr/lib/postgresql/15/bin}
psql=$pgbin/psql

work=$(mktemp -d "${TMPDIR:-/tmp}/office-bench-XXXXXX")
chmod a+rx "$work"
as_server=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$work"
  as_server=(runuser -u nobody --)
fi
port=$((40000 + $$ % 20000))
webport=$((20000 + $$ % 20000))
nginxport=$((webport + 1))
servepid=
nginxpid=
cleanup() {
  [ -n "$servepid" ] && kill "$servepid" 2>/dev/null && wait "$servepid" 2>/dev/null || true
  [ -n "$nginxpid" ] && kill "$nginxpid" 2>/dev/null && wait "$nginxpid" 2>/dev/null || true
  "${as_server[@]}" "$pgbin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"${as_server[@]}" "$pgbin/initdb" -D "$work/data" -U postgres --auth=trust -E UTF8 --locale=C >/dev/null
"${as_server[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
  -o "-c listen_addresses='' -k $work -p $port -c max_wal_size=4GB -c max_connections=300" start >/dev/null
db() { echo "host=$work port=$port user=postgres dbname=$1"; }
sql() { "$psql" -X -q -A -t -v ON_ERROR_STOP=1 -d "$(db "$1")" "${@:2}"; }
# CPU seconds: of a process and the children it reaped (the server's backends that ended).
cpu() { awk -v t="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15 + $16 + $17) / t }' "/proc/$1/stat"; }
postmaster=$(head -1 "$work/data/postmaster.pid")
# The server's CPU: the postmaster, the backends it reaped and those still running.
pgcpu() {
  local t=0 p
  for p in "$postmaster" $(pgrep -P "$postmaster"); do t=$(echo "$t + $(cpu "$p" 2>/dev/null || echo 0)" | bc); done
  echo "$t"
}

# The packages, made by the pharmacy program's package builder, eight makers at once.
kept=${STOCKRETURN_BENCH_PACKAGES:-}
if [ -n "$kept" ] && [ -f "$kept/made" ] && [ "$(cat "$kept/made")" = "$packages $entries" ]; then
  in=$(realpath "$kept/all")
else
  in=$work/in
  mkdir -p "$in"
  per=$(((packages + 7) / 8))
  for i in 0 1 2 3 4 5 6 7; do
    first=$((i * per + 1)); count=$per
    [ $((first + count - 1)) -gt "$packages" ] && count=$((packages - first + 1))
    [ "$count" -gt 0 ] && "$maker" "$in" "$count" "$entries" "$first" &
  done
  wait
  if [ -n "$kept" ]; then
    rm -rf "$kept/all" && mkdir -p "$kept" && cp -r "$in" "$kept/all" && echo "$packages $entries" >"$kept/made"
  fi
fi
made=$(ls "$in" | wc -l)

# The command line's ingest of the same files.
sql postgres -c "CREATE DATABASE cli"
"$collect" init --db "$(db cli)" >/dev/null
pg0=$(pgcpu)
start=$(date +%s.%N)
/usr/bin/time -f "%U %S" -o "$work/cli.cpu" "$collect" ingest --db "$(db cli)" --campaign bench --jobs 2 "$in" >"$work/cli.out" 2>&1 || { cat "$work/cli.out"; exit 1; }
cli=$(echo "$(date +%s.%N) - $start" | bc)
clicpu=$(awk '{ printf "%.2f", $1 + $2 }' "$work/cli.cpu")
clipg=$(echo "$(pgcpu) - $pg0" | bc)

# The service: a roster of every pharmacy, the campaign open, each pharmacy enrolled.
sql postgres -c "CREATE DATABASE svc"
"$office" init --db "$(db svc)" >/dev/null
{
  echo "면허번호,약국명,지부,분회"
  for f in $(ls "$in"); do l=${f%.ZIP}; echo "$l,약국 $l,서울,강남"; done
} >"$work/roster.csv"
"$office" roster import --db "$(db svc)" "$work/roster.csv" >/dev/null
"$office" campaign open --db "$(db svc)" --name bench --from "$(date -d yesterday +%F)" --to "$(date -d tomorrow +%F)" >/dev/null
"$office" enrol --db "$(db svc)" --all >"$work/codes.tsv"
"$office" serve --db "$(db svc)" --listen "127.0.0.1:$webport" --workers "${OFFICE_BENCH_WORKERS:-4}" --threads "$clients" >"$work/serve.log" 2>&1 &
servepid=$!
for _ in $(seq 1 100); do curl -sf -o /dev/null "http://127.0.0.1:$webport/static/style.css" && break; sleep 0.1; done
"$loadgen" enrol "$webport" "$work/codes.tsv" "$work/tokens.tsv" 16 >/dev/null
rss() { awk '/VmRSS/ {print $2}' "/proc/$servepid/status"; }
rss0=$(rss)
svc0=$(cpu "$servepid")
pg0=$(pgcpu)

# The last day: every package uploaded at once; the time until the last is stored.
stored() { sql svc -c "SELECT count(*) FROM office_submission WHERE status = 'stored'"; }
start=$(date +%s.%N)
"$loadgen" upload "$webport" "$work/tokens.tsv" "$in" "$clients" 0 /api/v1/submissions "$work/receipts.tsv" >"$work/upload.out" &
loadpid=$!
rss1000=
while :; do
  n=$(stored)
  if [ -z "$rss1000" ] && [ "$n" -ge 1000 ]; then rss1000=$(rss); fi
  [ "$n" -ge "$made" ] && break
  if ! kill -0 "$loadpid" 2>/dev/null && [ "$(sql svc -c "SELECT count(*) FROM office_submission WHERE status IN ('received', 'checking')")" = 0 ]; then
    break
  fi
  sleep 0.2
done
svc=$(echo "$(date +%s.%N) - $start" | bc)
wait "$loadpid" || true
rssall=$(rss)
svccpu=$(echo "$(cpu "$servepid") - $svc0" | bc)
svcpg=$(echo "$(pgcpu) - $pg0" | bc)
read -r _ answered _ failed _ p50 _ p99 _ max _ seconds _ rate <"$work/upload.out"

# A pharmacy's status with every pharmacy in the campaign: the API, then its list page.
"$loadgen" status "$webport" "$work/receipts.tsv" 1000 >"$work/status.out"
read -r _ _ _ _ _ sp50 _ sp99 <"$work/status.out"
license=$(head -1 "$work/codes.tsv" | cut -f1)
code=$("$office" enrol --db "$(db svc)" --license "$license" | cut -f2)
jar=$work/jar
csrf=$(curl -s -c "$jar" "http://127.0.0.1:$webport/setup" | sed -n 's/.*name="csrf" value="\([0-9a-f]*\)".*/\1/p' | head -1)
curl -s -b "$jar" -c "$jar" -o /dev/null -d "csrf=$csrf" -d "license=$license" --data-urlencode "code=$code" \
  -d "password=bench-password" -d "password2=bench-password" "http://127.0.0.1:$webport/setup"
for _ in $(seq 1 200); do curl -s -b "$jar" -o /dev/null -w '%{time_total}\n' "http://127.0.0.1:$webport/submissions"; done |
  sort -n >"$work/page.times"
pp50=$(awk '{a[NR]=$1} END {printf "%.2f", a[int(NR*0.5)]*1000}' "$work/page.times")
pp99=$(awk '{a[NR]=$1} END {printf "%.2f", a[int(NR*0.99)]*1000}' "$work/page.times")
kill "$servepid"; wait "$servepid" 2>/dev/null || true; servepid=

# nginx alone, taking the same bodies to disk.
mkdir -p "$work/nginx/temp"
[ "$(id -u)" = 0 ] && chown -R nobody "$work/nginx"
# The body is read (to a file, as client_body_in_file_only asks) by the echo module's
# echo_read_request_body: a plain `return 202` would answer before reading and discard the body.
echo_module=/usr/share/nginx/modules/ngx_http_echo_module.so
cat >"$work/nginx/nginx.conf" <<CONF
load_module $echo_module;
daemon off;
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/temp/body;
  proxy_temp_path $work/nginx/temp/proxy;
  fastcgi_temp_path $work/nginx/temp/fastcgi;
  uwsgi_temp_path $work/nginx/temp/uwsgi;
  scgi_temp_path $work/nginx/temp/scgi;
  server {
    listen 127.0.0.1:$nginxport;
    client_max_body_size 64m;
    client_body_in_file_only clean;
    location / { echo_read_request_body; echo_status 202; echo '{"receipt": "x"}'; }
  }
}
CONF
/usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginxpid=$!
for _ in $(seq 1 100); do curl -s -o /dev/null "http://127.0.0.1:$nginxport/" && break; sleep 0.1; done
"$loadgen" upload "$nginxport" "$work/tokens.tsv" "$in" "$clients" 0 /upload >"$work/nginx.out" || true
read -r _ nanswered _ _ _ np50 _ np99 _ _ _ _ _ nrate <"$work/nginx.out"

cat <<TABLE
| ${made} packages of ${entries} entries, ${clients} clients | measured | goal |
|---|---|---|
| uploads answered with a receipt | ${answered} of ${made} (${failed} failed) | all |
| time to the receipt, 50th / 99th percentile / largest | ${p50} / ${p99} / ${max} ms | 99th ≤ 100 ms |
| accepted uploads per second (service) | ${rate} | ≥ ½ of nginx |
| nginx alone, bodies to disk | ${nrate} per second (${nanswered} answered; 99th ${np99} ms) | |
| all stored through the service | $(printf '%.1f' "$svc") s | ≤ 1.3 × command line |
| command-line ingest of the same files (--jobs 2) | $(printf '%.1f' "$cli") s | |
| CPU: service + PostgreSQL, uploads until all stored | ${svccpu} + ${svcpg} s | |
| CPU: command line + PostgreSQL | ${clicpu} + ${clipg} s | |
| service's memory: start / after 1,000 stored / after all | $((rss0 / 1024)) / $((${rss1000:-0} / 1024)) / $((rssall / 1024)) MiB | the same at 1,000 and all |
| a pharmacy's status, API (50th / 99th percentile, loopback round trip) | ${sp50} / ${sp99} ms | ≤ 20 ms |
| a pharmacy's list page (50th / 99th percentile, loopback round trip) | ${pp50} / ${pp99} ms | ≤ 20 ms |
TABLE
