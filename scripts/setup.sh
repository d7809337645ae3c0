#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; does nothing when all are present.
set -euo pipefail
pkgs=(build-essential cmake ccache pkg-config qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
      qt6-translations-l10n libxlsxwriter-dev libzip-dev zlib1g-dev libfreexl-dev libsqlite3-dev fonts-nanum fonts-nanum-coding
      xvfb xauth poppler-utils unzip sqlite3 clang libclang-rt-14-dev clang-format clang-tidy
      libbenchmark-dev ibus ibus-hangul dbus-x11 libglib2.0-bin xdotool x11-utils imagemagick
      cups-client cups-daemon python3-xlrd gnumeric
      dpkg-dev file desktop-file-utils appstream lintian)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} = 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
