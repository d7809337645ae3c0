#!/usr/bin/env bash
# The Debian package as a user gets it: builds it (make deb), checks the menu entry, the AppStream
# metadata and the package itself, installs it with apt, runs the installed program's --version,
# starts it without a display on an empty folder (the database and the day's backup are made;
# SIGTERM ends it with status 0), and removes the package again.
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
