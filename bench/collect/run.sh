#!/usr/bin/env bash
# The collector's speed, measured side by side on a private PostgreSQL server (Unix socket in a
# temporary folder, no TCP port, default durability settings), in ROUNDS rounds (default 3) whose
# order alternates, each measure the median of its rounds:
#   - ingest of PACKAGES packages of ENTRIES entries with --jobs 1 and --jobs 2, each into an empty
#     database, against psql's \copy of the same entry rows from one CSV file into the same table;
#   - the largest memory of an ingest of a twentieth of the packages and of all of them;
#   - the per-manufacturer report (.csv) against psql running the same SQL to a file.
# Time is wall time, the client's CPU time (user + system of the program) and the server's CPU
# time (every server process's, those that ended during the run too).
# Usage: bench/collect/run.sh [BUILD] [PACKAGES] [ENTRIES]   (BUILD holds stockreturn-collect and
# tests/collect-makepackages; defaults build, 20000, 50). Prints a Markdown table.
# With STOCKRETURN_BENCH_PACKAGES naming a folder, the packages are taken from FOLDER/all when
# FOLDER/made reads "PACKAGES ENTRIES" (made by an earlier run, or by hand with
# tests/collect-makepackages FOLDER/all PACKAGES ENTRIES); otherwise they are made there once.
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
rounds=${ROUNDS:-3}
tick=$(getconf CLK_TCK)

# The server's CPU time so far, in seconds: the postmaster's own and that of its children that
# ended (cutime, cstime), and that of its children still running.
server_cpu() {
  local pm ticks=0 pid f
  pm=$(head -n 1 "$work/data/postmaster.pid")
  read -r -a f <"/proc/$pm/stat"
  ticks=$((f[13] + f[14] + f[15] + f[16]))
  for pid in $(pgrep -P "$pm"); do
    if read -r -a f <"/proc/$pid/stat" 2>/dev/null; then ticks=$((ticks + f[13] + f[14])); fi
  done
  echo "scale=2; $ticks / $tick" | bc
}
# measure, with the server's CPU time of the command in $srv.
measure_all() {
  local before after
  before=$(server_cpu)
  measure "$@"
  sleep 1 # the sessions of the command end and are counted
  after=$(server_cpu)
  srv=$(echo "$after - $before" | bc)
}
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
declare -A wall_of cpu_of srv_of w c s
record() { wall_of[$1]+="$wall "; cpu_of[$1]+="$cpu "; srv_of[$1]+="$srv "; }

# The rows once, for psql's \copy and for the reports: an ingest into "base".
newdb base
"$collect" ingest --db "$(db base)" --campaign bench --jobs 2 "$work/in/all" >/dev/null
sql base -c "\\copy campaign to '$work/campaign.csv' csv" -c "\\copy package to '$work/package.csv' csv" \
  -c "\\copy entry to '$work/entry.csv' csv"
sql base -c "VACUUM ANALYZE"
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

run_one() {
  case $1 in
  cp)
    newdb cp
    sql cp -c "\\copy campaign from '$work/campaign.csv' csv" -c "\\copy package from '$work/package.csv' csv"
    measure_all "$psql" -X -q -d "$(db cp)" -c "\\copy entry from '$work/entry.csv' csv"
    sql postgres -c "DROP DATABASE cp" ;;
  j1 | j2)
    newdb "$1"
    measure_all "$collect" ingest --db "$(db "$1")" --campaign bench --jobs "${1#j}" "$work/in/all"
    [ "$1" = j1 ] && rss_all=$rss
    sql postgres -c "DROP DATABASE $1" ;;
  rep) measure_all "$collect" report --db "$(db base)" --campaign bench --by manufacturer --out "$work/report.csv" ;;
  prep) measure_all "$psql" -X -q -d "$(db base)" -f "$work/report.sql" ;;
  esac
  record "$1"
}
for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then order="cp j1 j2 rep prep"; else order="prep rep j2 j1 cp"; fi
  for what in $order; do run_one "$what"; done
  echo "round $r of $rounds done" >&2
done
newdb small; measure "$collect" ingest --db "$(db small)" --campaign bench --jobs 1 "$work/in/part"
rss_small=$rss

# The medians of each measure.
for what in cp j1 j2 rep prep; do
  # shellcheck disable=SC2086
  { w[$what]=$(median ${wall_of[$what]}); c[$what]=$(median ${cpu_of[$what]}); s[$what]=$(median ${srv_of[$what]}); }
done
rate() { echo "scale=0; $rows / $1" | bc; }
ratio() { echo "scale=2; $1 / $2" | bc; }
total() { echo "${c[$1]} + ${s[$1]}" | bc; }
cat <<TABLE

$made packages × $entries entries = $rows entry rows (PostgreSQL 15, private server with default settings; the ingest commits each group of packages asynchronously and ends with one durable commit); medians of $rounds alternating rounds; $(nproc) processors

| run | wall s | CPU s client | CPU s server | entries/s (wall) | of \\copy's rate | CPU s total, × \\copy's |
|---|---|---|---|---|---|---|
| psql \\copy entry from one CSV | ${w[cp]} | ${c[cp]} | ${s[cp]} | $(rate "${w[cp]}") | 1 | $(total cp) |
| ingest --jobs 1 | ${w[j1]} | ${c[j1]} | ${s[j1]} | $(rate "${w[j1]}") | $(ratio "${w[cp]}" "${w[j1]}") | $(total j1), $(ratio "$(total j1)" "$(total cp)") |
| ingest --jobs 2 | ${w[j2]} | ${c[j2]} | ${s[j2]} | $(rate "${w[j2]}") | $(ratio "${w[cp]}" "${w[j2]}") | $(total j2), $(ratio "$(total j2)" "$(total cp)") |

| report | wall s | CPU s client | CPU s server | wall × psql | CPU s total, × psql |
|---|---|---|---|---|---|
| report --by manufacturer (.csv) | ${w[rep]} | ${c[rep]} | ${s[rep]} | $(ratio "${w[rep]}" "${w[prep]}") | $(total rep), $(ratio "$(total rep)" "$(total prep)") |
| psql, the same report SQL to files | ${w[prep]} | ${c[prep]} | ${s[prep]} | 1 | $(total prep) |

| memory | max RSS MiB |
|---|---|
| ingest --jobs 1, all $made packages | $((rss_all / 1024)) |
| ingest --jobs 1, $part packages | $((rss_small / 1024)) |
TABLE
