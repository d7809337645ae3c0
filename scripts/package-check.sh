#!/usr/bin/env bash
# The Debian packages as a user gets them: builds them (make deb), checks the menu entry, the
# AppStream metadata and the pharmacy program's package itself, installs it with apt, runs the
# installed program's --version, starts it without a display on an empty folder (the database and
# the day's backup are made; SIGTERM ends it with status 0), and removes the package again. Then
# the office's package (stockreturn-office): its files and lintian, installed with apt (without
# the recommended nginx: the machine's own nginx and PostgreSQL are left alone), its programs run,
# its service's user made and nothing started, removed again.
set -euo pipefail
cd "$(dirname "$0")/.."
DEB_BUILD=${DEB_BUILD:-build-deb}
sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)

./make deb DEB_BUILD="$DEB_BUILD" ${JOBS:+JOBS=$JOBS} ${CMAKE_FLAGS:+CMAKE_FLAGS="$CMAKE_FLAGS"}
deb=$(ls "$DEB_BUILD"/stockreturn_*.deb)
echo "--- $deb"
dpkg-deb --field "$deb" Depends Recommends

desktop-file-validate packaging/stockreturn.desktop
# The screenshots' addresses are not fetched: the check runs without a network.
appstreamcli validate --no-net "$DEB_BUILD"/packaging/*.metainfo.xml
lintian --fail-on error "$deb"

export DEBIAN_FRONTEND=noninteractive
(cd "$DEB_BUILD" && "${sudo_cmd[@]}" apt-get install -y -qq ./"$(basename "$deb")" >/dev/null)
cleanup() { "${sudo_cmd[@]}" apt-get remove -y -qq stockreturn >/dev/null || true; rm -rf "$data"; }
data=$(mktemp -d)
trap cleanup EXIT

test "$(command -v stockreturn)" = /usr/bin/stockreturn
LANG=C stockreturn --version

# The installed program on an empty data folder, without a display; SIGTERM closes it as the
# exit button does.
XDG_RUNTIME_DIR=$data QT_QPA_PLATFORM=offscreen stockreturn --data-dir "$data/pharmacy" &
pid=$!
for _ in $(seq 200); do
  compgen -G "$data/pharmacy/backup/st_drug-*.mdb" >/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
test -s "$data/pharmacy/st_drug.mdb" || { echo "no database was created"; exit 1; }
compgen -G "$data/pharmacy/backup/st_drug-*.mdb" >/dev/null || { echo "no backup was made"; exit 1; }
[ "$status" = 0 ] || { echo "the program ended with status $status"; exit 1; }
echo "started, made its database and backup, ended with status 0"

"${sudo_cmd[@]}" apt-get remove -y -qq stockreturn >/dev/null
test ! -e /usr/bin/stockreturn
trap - EXIT
rm -rf "$data"
echo "package installed, run and removed"

# ---- the office's package ----
office_deb=$(ls "$DEB_BUILD"/stockreturn-office_*.deb)
echo "--- $office_deb"
dpkg-deb --field "$office_deb" Depends Recommends
contents=$(dpkg-deb --contents "$office_deb" | awk '{print $6}')
for f in ./usr/bin/stockreturn-collect ./usr/bin/stockreturn-office ./lib/systemd/system/stockreturn-office.service \
  ./etc/nginx/sites-available/stockreturn-office ./usr/share/doc/stockreturn-office/copyright; do
  grep -qx -- "$f" <<<"$contents" || { echo "the office's package lacks $f"; exit 1; }
done
# Neither package holds the other's programs.
if grep -q stockreturn-office <<<"$(dpkg-deb --contents "$deb")"; then echo "the pharmacy's package holds the office's files"; exit 1; fi
lintian --fail-on error "$office_deb"

had_user=0
getent passwd stockreturn-office >/dev/null && had_user=1
office_cleanup() {
  "${sudo_cmd[@]}" apt-get purge -y -qq stockreturn-office >/dev/null 2>&1 || true
  [ "$had_user" = 1 ] || "${sudo_cmd[@]}" deluser --system --quiet stockreturn-office >/dev/null 2>&1 || true
}
trap office_cleanup EXIT
(cd "$DEB_BUILD" && "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends ./"$(basename "$office_deb")" >/dev/null)
test "$(command -v stockreturn-office)" = /usr/bin/stockreturn-office
test "$(command -v stockreturn-collect)" = /usr/bin/stockreturn-collect
# The installed programs start (their libraries all found) and answer a missing command with
# their Korean usage and status 2.
for program in stockreturn-office stockreturn-collect; do
  status=0
  out=$("$program" 2>&1) || status=$?
  [ "$status" = 2 ] && grep -q "사용법" <<<"$out" || { echo "$program: status $status, $out"; exit 1; }
done
getent passwd stockreturn-office >/dev/null || { echo "the service's user was not made"; exit 1; }
test -f /lib/systemd/system/stockreturn-office.service
dpkg-query -W -f='${Conffiles}\n' stockreturn-office | grep -q /etc/nginx/sites-available/stockreturn-office
"${sudo_cmd[@]}" apt-get purge -y -qq stockreturn-office >/dev/null
test ! -e /usr/bin/stockreturn-office
test ! -e /etc/nginx/sites-available/stockreturn-office
office_cleanup
trap - EXIT
echo "office package installed, run and removed"
