#!/usr/bin/env bash
# Installs the Debian packages that one kind of work needs, and does nothing when all are present:
#
#   scripts/setup.sh run      building and running the program (make run)
#   scripts/setup.sh test     the above, and what the test suite adds (make test)
#   scripts/setup.sh ci       the above, and what CI's further stages add: clang-tidy, the clang
#                             build with the sanitizers and the fuzzers, the Debian package's
#                             checks, and the real input methods under Xvfb
#   scripts/setup.sh format   clang-format alone (make format-check)
#   scripts/setup.sh deb      the above `run`, and what building the Debian package adds (make deb)
#   scripts/setup.sh icons    the SVG renderer of `make icons`
#   scripts/setup.sh make     GNU make alone (./make, on a machine that has only the base system)
#
# Several sets may be named at once; with none, `test` is meant.
#
# The tests start a PostgreSQL server and a CUPS scheduler of their own, in temporary folders: when
# this script is the one that installs postgresql-15, no cluster of the system's own is made
# (create_main_cluster is off while it is installed), and when it installs cups-daemon, the
# system's print server is stopped and not started at boot. A machine that had either before keeps
# it as it was.
set -euo pipefail

format=(clang-format)
make=(make)
# The compiler and its cache, Qt, the engine and the libraries the program links, its fonts.
run=(build-essential make cmake ninja-build ccache pkg-config
     qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-translations-l10n
     libxlsxwriter-dev libzip-dev zlib1g-dev libfreexl-dev libsqlite3-dev libpq-dev
     fonts-nanum fonts-nanum-coding
     libcpp-httplib-dev libmstch-dev libsodium-dev)
# The suite: a private X server, PDF pages read back, workbooks read back by other readers, a private
# CUPS scheduler that must receive nothing, a private PostgreSQL server, the benchmarks' library.
test=("${run[@]}" xvfb xauth poppler-utils unzip sqlite3 python3-xlrd gnumeric
      cups-client cups-daemon postgresql-15 libbenchmark-dev
      nginx-light curl)
# The Debian package: dpkg-shlibdeps and CPack's look at the binaries.
deb=("${run[@]}" dpkg-dev file)
icons=(librsvg2-bin)
# CI's further stages.
ci=("${test[@]}" "${deb[@]}" clang libclang-rt-14-dev clang-tidy
    desktop-file-utils appstream lintian
    xdotool x11-utils imagemagick dbus-x11 libglib2.0-bin
    ibus ibus-hangul fcitx5 fcitx5-hangul fcitx5-frontend-qt6)

sets=("$@")
[ ${#sets[@]} = 0 ] && sets=(test)
pkgs=()
for s in "${sets[@]}"; do
  case "$s" in
  format) pkgs+=("${format[@]}") ;;
  make) pkgs+=("${make[@]}") ;;
  run) pkgs+=("${run[@]}") ;;
  deb) pkgs+=("${deb[@]}") ;;
  icons) pkgs+=("${icons[@]}") ;;
  test) pkgs+=("${test[@]}") ;;
  ci) pkgs+=("${ci[@]}") ;;
  *)
    echo "setup.sh: unknown set '$s' (run, test, ci, format, deb, icons, make)" >&2
    exit 2
    ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${pkgs[@]}" | sort -u); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} = 0 ] && exit 0
echo "installing: ${missing[*]}"
# sudo drops the caller's environment: the frontend goes through env on the command itself, so
# that no package's question waits at the terminal.
as_root=(env DEBIAN_FRONTEND=noninteractive)
[ "$(id -u)" = 0 ] || as_root=(sudo env DEBIAN_FRONTEND=noninteractive)
installing() { printf '%s\n' "${missing[@]}" | grep -qx "$1"; }
"${as_root[@]}" apt-get update -qq

# PostgreSQL: postgresql-common first, then its main cluster switched off while postgresql-15 is
# installed, then the setting as it was. An existing cluster of version 15 is never touched.
conf=/etc/postgresql-common/createcluster.conf
restore() { :; }
if installing postgresql-15 && ! [ -d /etc/postgresql/15 ]; then
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends postgresql-common
  before=$(pg_conftool "$conf" show -bs create_main_cluster 2>/dev/null || true)
  "${as_root[@]}" pg_conftool "$conf" set create_main_cluster false
  restore() {
    if [ -n "$before" ]; then
      "${as_root[@]}" pg_conftool "$conf" set create_main_cluster "$before"
    else
      "${as_root[@]}" pg_conftool "$conf" remove create_main_cluster
    fi
  }
  trap restore EXIT
fi

# The servers that only the tests run, each on its own (a CUPS scheduler, nginx): when installed
# here, they are not started by their packages (a policy-rc.d of this run's own, where the machine
# has none), not started at boot, and stopped where systemd already runs them.
units=()
installing cups-daemon && units+=(cups.service cups.socket cups.path)
installing nginx-light && units+=(nginx.service)
policy=/usr/sbin/policy-rc.d
if [ ${#units[@]} -gt 0 ] && ! [ -e $policy ]; then
  printf '%s\n' '#!/bin/sh' '# stockreturn scripts/setup.sh: no test server starts while it installs' \
    'case "$1" in cups|cups.*|nginx|nginx.*) exit 101 ;; esac' 'exit 0' |
    "${as_root[@]}" tee $policy >/dev/null
  "${as_root[@]}" chmod 755 $policy
  trap 'restore; "${as_root[@]}" rm -f $policy' EXIT
fi

"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

if [ ${#units[@]} -gt 0 ] && command -v systemctl >/dev/null; then
  "${as_root[@]}" systemctl disable --quiet "${units[@]}" 2>/dev/null || true
  if [ -d /run/systemd/system ]; then
    "${as_root[@]}" systemctl stop "${units[@]}" 2>/dev/null || true
  fi
fi
