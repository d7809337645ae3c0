#!/usr/bin/env bash
# Installs the Debian packages that one kind of work needs, and does nothing when all are present:
#
#   scripts/setup.sh run      building and running the program (make run)
#   scripts/setup.sh test     the above, and what the test suite adds (make test)
#   scripts/setup.sh ci       the above, and what CI's further stages add: clang-tidy, the clang
#                             build with the sanitizers and the fuzzers, the Debian package's
#                             checks, and the real input methods under Xvfb
#   scripts/setup.sh format   clang-format alone (make format-check)
#
# Several sets may be named at once; with none, `test` is meant.
set -euo pipefail

format=(clang-format)
# The compiler and its cache, Qt, the engine and the libraries the program links, its fonts.
run=(build-essential cmake ninja-build ccache pkg-config
     qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-translations-l10n
     libxlsxwriter-dev libzip-dev zlib1g-dev libfreexl-dev libsqlite3-dev libpq-dev
     fonts-nanum fonts-nanum-coding)
# The suite: a private X server, PDF pages read back, workbooks read back by other readers, a private
# CUPS scheduler that must receive nothing, a private PostgreSQL server, the benchmarks' library.
test=("${run[@]}" xvfb xauth poppler-utils unzip sqlite3 python3-xlrd gnumeric
      cups-client cups-daemon postgresql-15 libbenchmark-dev)
# CI's further stages.
ci=("${test[@]}" clang libclang-rt-14-dev clang-tidy
    dpkg-dev file desktop-file-utils appstream lintian
    xdotool x11-utils imagemagick dbus-x11 libglib2.0-bin
    ibus ibus-hangul fcitx5 fcitx5-hangul fcitx5-frontend-qt6)

sets=("$@")
[ ${#sets[@]} = 0 ] && sets=(test)
pkgs=()
for s in "${sets[@]}"; do
  case "$s" in
  format) pkgs+=("${format[@]}") ;;
  run) pkgs+=("${run[@]}") ;;
  test) pkgs+=("${test[@]}") ;;
  ci) pkgs+=("${ci[@]}") ;;
  *)
    echo "setup.sh: unknown set '$s' (run, test, ci, format)" >&2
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
sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
