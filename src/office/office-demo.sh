#!/usr/bin/env bash
# A local try-out of stockreturn-office: a private PostgreSQL server in a temporary folder (Unix
# socket only), the service on 127.0.0.1, a roster of 200 pharmacies, 200 generated packages sent
# through the API by their own pharmacies (a few of them refused), and the address and accounts to
# log in with. On a terminal the service runs until Ctrl-C; otherwise (or with OFFICE_DEMO_KEEP=0)
# it stops at the end. Usage: src/office/office-demo.sh [BUILD] [FOLDER]
set -euo pipefail
build=$(realpath "${1:-build}")
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/office-demo-XXXXXX")}
mkdir -p "$out"
out=$(realpath "$out")
pgbin=${STOCKRETURN_PG_BIN:-/usr/lib/postgresql/15/bin}
office=$build/src/office/stockreturn-office
count=200
server=$out/server
mkdir -p "$server"
as_server=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$server"
  chmod a+x "$out"
  as_server=(runuser -u nobody --)
fi
pgport=$((40000 + $$ % 20000))
webport=$((20000 + $$ % 20000))
servepid=
token2=
stop() {
  [ -n "$servepid" ] && kill "$servepid" 2>/dev/null && wait "$servepid" 2>/dev/null || true
  "${as_server[@]}" "$pgbin/pg_ctl" -D "$server/data" -m fast -w stop >/dev/null 2>&1 || true
}
trap stop EXIT
"${as_server[@]}" "$pgbin/initdb" -D "$server/data" -U postgres --auth=trust -E UTF8 --locale=C >/dev/null
"${as_server[@]}" "$pgbin/pg_ctl" -D "$server/data" -l "$server/log" -w \
  -o "-c listen_addresses='' -k $server -p $pgport" start >/dev/null
db="host=$server port=$pgport user=postgres dbname=postgres"

echo "== init"
"$office" init --db "$db"
echo "== roster import ($count곳)"
chapters=(서울 경기 부산 대구 인천)
{
  echo "면허번호,약국명,지부,분회"
  for i in $(seq 1 $count); do
    printf '%05d,%s 약국 %d,%s,%s\n' "$i" "${chapters[$((i % 5))]}" "$i" "${chapters[$((i % 5))]}" "분회$((i % 7 + 1))"
  done
} >"$out/roster.csv"
"$office" roster import --db "$db" "$out/roster.csv"
echo "== campaign open"
"$office" campaign open --db "$db" --name "데모 행사" --from "$(date -d yesterday +%F)" --to "$(date -d '+30 days' +%F)"
echo "== enrol --all (코드: $out/codes.tsv)"
"$office" enrol --db "$db" --all >"$out/codes.tsv"

echo "== serve (127.0.0.1:$webport)"
"$office" serve --db "$db" --listen "127.0.0.1:$webport" --workers 2 --public-url "http://127.0.0.1:$webport" \
  >"$out/serve.log" 2>&1 &
servepid=$!
url="http://127.0.0.1:$webport"
for _ in $(seq 1 100); do curl -sf -o /dev/null "$url/static/style.css" && break; sleep 0.1; done

echo "== 패키지 만들기와 보내기"
mkdir -p "$out/packages"
"$build/tests/collect-makepackages" "$out/packages" $count 50
# A few refused: not a ZIP, another pharmacy's package, an empty file.
echo "not a zip" >"$out/packages/00010.ZIP"
cp "$out/packages/00001.ZIP" "$out/packages/00020.ZIP"
: >"$out/packages/00030.ZIP"
# The three accounts to log in with get a password; the others send through the API.
password="demo-password-1"
accounts=(00001 00002 00020)
while IFS=$'\t' read -r license code _; do
  if printf '%s\n' "${accounts[@]}" | grep -qx "$license"; then
    jar="$out/jar-$license"
    csrf=$(curl -s -c "$jar" "$url/setup" | sed -n 's/.*name="csrf" value="\([0-9a-f]*\)".*/\1/p' | head -1)
    curl -s -b "$jar" -c "$jar" -o /dev/null -d "csrf=$csrf" -d "license=$license" --data-urlencode "code=$code" \
      -d "password=$password" -d "password2=$password" "$url/setup"
    code=$("$office" enrol --db "$db" --license "$license" | cut -f2)
  fi
  token=$(curl -s -d "license=$license" --data-urlencode "code=$code" "$url/api/v1/enrol" |
    sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')
  curl -s -o /dev/null -w '' -H "Authorization: Bearer $token" -H 'Content-Type: application/zip' \
    --data-binary "@$out/packages/$license.ZIP" "$url/api/v1/submissions"
  [ "$license" = 00002 ] && token2=$token
done <"$out/codes.tsv"
# Pharmacy 00002 sends a second, different package (20 entries instead of 50): a new version.
"$build/tests/collect-makepackages" "$out/packages2" 1 20 2
curl -s -o /dev/null -H "Authorization: Bearer $token2" -H 'Content-Type: application/zip' \
  --data-binary "@$out/packages2/00002.ZIP" "$url/api/v1/submissions"
echo "== 검사 기다리기"
for _ in $(seq 1 300); do
  waiting=$(psql -XAtq "$db" -c "SELECT count(*) FROM office_submission WHERE status IN ('received', 'checking')" 2>/dev/null ||
    echo 1)
  [ "$waiting" = 0 ] && break
  sleep 0.2
done
psql -XAtq "$db" -F ' ' -c "SELECT status, count(*) FROM office_submission GROUP BY status ORDER BY status" 2>/dev/null ||
  true
echo
echo "접수 서비스: $url/login"
for license in "${accounts[@]}"; do
  echo "  면허번호 $license  비밀번호 $password"
done
echo "다른 약국의 일회용 등록 코드: $out/codes.tsv (이미 쓴 코드는 다시 쓸 수 없습니다)"
echo "폴더: $out"
if [ "${OFFICE_DEMO_KEEP:-}" != 0 ] && [ -t 0 ]; then
  echo "Ctrl-C로 끝냅니다."
  wait "$servepid" || true
fi
