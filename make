#!/bin/sh
# The README's commands on a machine that has only the base system and git: GNU make is installed
# first when it is missing (scripts/setup.sh make, through sudo when not run as root), then run in
# the checkout with the arguments given, as in `./make run` and `./make test`.
set -e
cd "$(dirname "$0")"
command -v make >/dev/null 2>&1 || scripts/setup.sh make
exec make "$@"
