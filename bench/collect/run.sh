#!/usr/bin/env bash
# The collector's speed, measured side by side in one run on a private PostgreSQL server (Unix
# socket in a temporary folder, no TCP port, default durability settings):
#   - ingest of PACKAGES packages of ENTRIES entries with --jobs 1 and --jobs 2, against psql's
#     \copy of the same entry rows from one CSV file into the same table;
#   - the largest memory of an ingest of a twentieth of the packages and of all of them;
#   - the per-manufacturer report (.csv) against psql running the same SQL to a file.
# Usage: bench/collect/run.sh [BUILD] [PACKAGES] [ENTRIES]   (BUILD holds stockreturn-collect and
# tests/collect-makepackages; defaults build, 20000, 50). Prints a Markdown table.
# With STOCKRETURN_BENCH_PACKAGES naming a folder, the packages are made there once and taken from
# there by later runs with the same PACKAGES and ENTRIES (making 20,000 takes many minutes).
set -euo pipefail
build=${1:-build}
packages=${2:-20000}
entries=${3:-50}
collect=$(realpath "$build/src/collect/stockreturn-collect")
maker=$(realpath "$build/tests/collect-makepackages")
pgbin=${STOCKRETURN_PG_BIN:-/usr/lib/postgresql/15/bin}
psql=$pgbin/psql

work=$(mktemp -d "${TMPDIR:-/tmp}/collect-bench-XXXXXX")
as_server=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$work"
  as_server=(runuser -u nobody --)
fi
port=$((40000 + $$ % 20000))
cleanup() {
  "${as_server[@]}" "$pgbin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
"${as_server[@]}" "$pgbin/initdb" -D "$work/data" -U postgres --auth=trust -E UTF8 --locale=C >/dev/null
"${as_server[@]}" "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
  -o "-c listen_addresses='' -k $work -p $port -c max_wal_size=4GB" start >/dev/null
db() { echo "host=$work port=$port user=postgres dbname=$1"; }
sql() { "$psql" -X -q -v ON_ERROR_STOP=1 -d "$(db "$1")" "${@:2}"; }
newdb() { sql postgres -c "CREATE DATABASE $1" && "$collect" init --db "$(db "$1")" >/dev/null; }

# time(1) of a command: wall seconds, CPU seconds (user + system), largest resident KiB.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
  read -r wall user sys rss <"$work/time"
  cpu=$(echo "$user + $sys" | bc)
}

# The packages, made by the pharmacy program's package builder, eight makers at once.
mkdir -p "$work/in/part"
kept=${STOCKRETURN_BENCH_PACKAGES:-}
if [ -n "$kept" ] && [ -f "$kept/made" ] && [ "$(cat "$kept/made")" = "$packages $entries" ]; then
  ln -s "$(realpath "$kept/all")" "$work/in/all"
else
  mkdir -p "$work/in/all"
  start=$(date +%s)
  per=$(((packages + 7) / 8))
  for i in 0 1 2 3 4 5 6 7; do
    first=$((i * per + 1)); count=$per
    [ $((first + count - 1)) -gt "$packages" ] && count=$((packages - first + 1))
    [ "$count" -gt 0 ] && "$maker" "$work/in/all" "$count" "$entries" "$first" &
  done
  wait
  echo "packages made: $(ls "$work/in/all" | wc -l) of $entries entries in $(( $(date +%s) - start )) s" >&2
  if [ -n "$kept" ]; then
    rm -rf "$kept/all" && mkdir -p "$kept" && cp -r "$work/in/all" "$kept/all" && echo "$packages $entries" >"$kept/made"
  fi
fi
made=$(ls "$work/in/all/" | wc -l)
part=$((made / 20))
for f in $(ls "$work/in/all" | head -n "$part"); do ln -s "$work/in/all/$f" "$work/in/part/$f"; done
rows=$((made * entries))

newdb j1; measure "$collect" ingest --db "$(db j1)" --campaign bench --jobs 1 "$work/in/all"
j1=("$wall" "$cpu" "$rss")
newdb j2; measure "$collect" ingest --db "$(db j2)" --campaign bench --jobs 2 "$work/in/all"
j2=("$wall" "$cpu" "$rss")
newdb small; measure "$collect" ingest --db "$(db small)" --campaign bench --jobs 1 "$work/in/part"
small=("$wall" "$cpu" "$rss")

# psql's \copy of the same rows into the same (empty) table, its packages already there.
newdb cp
sql j1 -c "\\copy campaign to '$work/campaign.csv' csv" -c "\\copy package to '$work/package.csv' csv" \
  -c "\\copy entry to '$work/entry.csv' csv"
sql cp -c "\\copy campaign from '$work/campaign.csv' csv" -c "\\copy package from '$work/package.csv' csv"
measure "$psql" -X -q -d "$(db cp)" -c "\\copy entry from '$work/entry.csv' csv"
cp=("$wall" "$cpu" "$rss")

# The per-manufacturer report, and psql running its three statements to files.
sql j1 -c "VACUUM ANALYZE"
measure "$collect" report --db "$(db j1)" --campaign bench --by manufacturer --out "$work/report.csv"
rep=("$wall" "$cpu" "$rss")
where="WHERE c.name = 'bench' AND ('' = '' OR p.chapter = '') AND ('' = '' OR p.sub_chapter = '')"
from="FROM entry e JOIN package p ON p.id = e.package_id JOIN campaign c ON c.id = p.campaign_id"
cat >"$work/report.sql" <<SQL
\\o $work/psql-summary.txt
SELECT e.company, count(DISTINCT p.id), count(*), sum(e.full_qty), sum(e.opened_qty), sum(e.total_qty),
  sum(e.amount_full), sum(e.amount_opened), sum(e.amount) $from $where GROUP BY e.company ORDER BY e.company;
SELECT e.company, p.chapter, p.sub_chapter, count(DISTINCT p.id), count(*), sum(e.full_qty), sum(e.opened_qty),
  sum(e.total_qty), sum(e.amount) $from $where GROUP BY e.company, p.chapter, p.sub_chapter ORDER BY 1, 2, 3;
\\o
\\copy (SELECT e.company, p.chapter, p.sub_chapter, p.license, p.pharmacy_name, e.drug_name, e.drug_code, e.unit, e.cost, e.full_qty, e.opened_qty, e.total_qty, e.amount, e.expiry $from $where ORDER BY e.company, p.chapter, p.sub_chapter, p.license, e.line) to '$work/psql-report.csv' csv
SQL
measure "$psql" -X -q -d "$(db j1)" -f "$work/report.sql"
prep=("$wall" "$cpu" "$rss")

rate() { echo "scale=0; $rows / $1" | bc; }
cat <<TABLE

$made packages × $entries entries = $rows entry rows (PostgreSQL 15, private server with default settings; the ingest commits each package asynchronously and ends with one durable commit)

| run | wall s | CPU s (client) | entries/s | max RSS MiB |
|---|---|---|---|---|
| psql \\copy entry from one CSV | ${cp[0]} | ${cp[1]} | $(rate "${cp[0]}") | $((cp[2] / 1024)) |
| ingest --jobs 1 | ${j1[0]} | ${j1[1]} | $(rate "${j1[0]}") | $((j1[2] / 1024)) |
| ingest --jobs 2 | ${j2[0]} | ${j2[1]} | $(rate "${j2[0]}") | $((j2[2] / 1024)) |
| ingest --jobs 1, $part packages | ${small[0]} | ${small[1]} | - | $((small[2] / 1024)) |
| report --by manufacturer (.csv) | ${rep[0]} | ${rep[1]} | - | $((rep[2] / 1024)) |
| psql, the same report SQL to files | ${prep[0]} | ${prep[1]} | - | $((prep[2] / 1024)) |
TABLE
