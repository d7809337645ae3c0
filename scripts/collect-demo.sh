#!/usr/bin/env bash
# A local try-out of stockreturn-collect: a private PostgreSQL server in a temporary folder (Unix
# socket only, no TCP port), 40 generated packages (two of them spoiled), one ingest, and the
# three reports in each format. Everything stays in the folder it prints; the server is stopped
# at the end. Usage: scripts/collect-demo.sh [BUILD] [FOLDER]
set -euo pipefail
build=$(realpath "${1:-build}")
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/collect-demo-XXXXXX")}
mkdir -p "$out"
out=$(realpath "$out")
pgbin=${STOCKRETURN_PG_BIN:-/usr/lib/postgresql/15/bin}
collect=$build/src/collect/stockreturn-collect
server=$out/server
mkdir -p "$server"
as_server=()
if [ "$(id -u)" = 0 ]; then
  # initdb refuses root: the server runs as nobody, in a folder that nobody owns.
  chown nobody "$server"
  chmod a+x "$out"
  as_server=(runuser -u nobody --)
fi
port=$((40000 + $$ % 20000))
stop() { "${as_server[@]}" "$pgbin/pg_ctl" -D "$server/data" -m fast -w stop >/dev/null 2>&1 || true; }
trap stop EXIT
"${as_server[@]}" "$pgbin/initdb" -D "$server/data" -U postgres --auth=trust -E UTF8 --locale=C >/dev/null
"${as_server[@]}" "$pgbin/pg_ctl" -D "$server/data" -l "$server/log" -w \
  -o "-c listen_addresses='' -k $server -p $port" start >/dev/null
db="host=$server port=$port user=postgres dbname=postgres"

echo "== 패키지 만들기: $out/packages"
mkdir -p "$out/packages"
"$build/tests/collect-makepackages" "$out/packages" 40 30
# Two spoiled ones: an archive that is not a ZIP, and a package with a forged file name.
echo "not a zip" >"$out/packages/09998.ZIP"
cp "$out/packages/00001.ZIP" "$out/packages/09999.ZIP"

echo "== init"
"$collect" init --db "$db"
echo "== ingest (거부 2건이 있으므로 종료 코드 1)"
"$collect" ingest --db "$db" --campaign "2026 상반기" --jobs 2 "$out/packages" || true
echo "== ingest 다시 (모두 변경 없음)"
"$collect" ingest --db "$db" --campaign "2026 상반기" "$out/packages" || true
echo "== report"
for by in manufacturer pharmacy drug; do
  for ext in xlsx csv pdf; do
    "$collect" report --db "$db" --campaign "2026 상반기" --by "$by" --out "$out/report-$by.$ext"
  done
done
"$collect" report --db "$db" --campaign "2026 상반기" --by manufacturer --sub-chapter 수원시 \
  --out "$out/report-manufacturer-수원시.pdf"
echo "결과: $out"
