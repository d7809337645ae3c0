#!/usr/bin/env bash
# Runs a test program while the machine has a real default printer, and checks that the program
# sent it no job. The printer is a queue of a private CUPS scheduler that this script starts in a
# temporary folder (its own configuration, spool and socket; no network); the test program reaches
# it through CUPS_SERVER, the way a program reaches the machine's own scheduler. The machine's
# CUPS configuration is neither read nor changed, and everything is removed at the end.
#
#   with-default-printer.sh TEST_PROGRAM [ARGS...]
set -euo pipefail

queue=StockreturnTestQueue
for tool in cupsd lpstat lp cancel; do
  command -v "$tool" >/dev/null || PATH="$PATH:/usr/sbin"
  command -v "$tool" >/dev/null || { echo "missing $tool (cups-daemon, cups-client)" >&2; exit 1; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/cups.XXXXXX")
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root"/{conf,spool/tmp,cache,state,log,home}
chmod 0755 "$root" "$root"/*
socket="$root/cups.sock"

user=$(id -un)
group=$(id -gn)
# cupsd runs its helpers as an unprivileged user; as root that is the usual "lp".
if [ "$(id -u)" = 0 ]; then user=lp; group=lp; fi
cat >"$root/conf/cups-files.conf" <<CONF
ServerRoot $root/conf
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
ErrorLog $root/log/error_log
AccessLog $root/log/access_log
PageLog $root/log/page_log
FileDevice Yes
User $user
Group $group
SystemGroup $(id -gn)
CONF
cat >"$root/conf/cupsd.conf" <<CONF
Listen $socket
Browsing No
WebInterface No
LogLevel warn
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
# The default printer: stopped, so that any job sent to it stays queued where lpstat sees it.
cat >"$root/conf/printers.conf" <<CONF
<DefaultPrinter $queue>
Info Test printer of stockreturn
State Stopped
StateMessage held by the test
Accepting Yes
Shared No
DeviceURI file:///dev/null
</DefaultPrinter>
CONF

cupsd -f -c "$root/conf/cupsd.conf" -s "$root/conf/cups-files.conf" &
pid=$!
export CUPS_SERVER="$socket" HOME="$root/home"
for _ in $(seq 100); do
  lpstat -r 2>/dev/null | grep -q "is running" && break
  kill -0 "$pid" 2>/dev/null || { cat "$root/log/error_log" >&2 2>/dev/null; echo "cupsd did not start" >&2; exit 1; }
  sleep 0.1
done
lpstat -d | grep -q "$queue" || { echo "no default printer in the test scheduler" >&2; lpstat -d -p >&2; exit 1; }

status=0
STOCKRETURN_TEST_DEFAULT_PRINTER=$queue "$@" || status=$?

jobs=$(lpstat -W all -o "$queue" 2>/dev/null || true)
if [ -n "$jobs" ]; then
  echo "jobs were sent to the default printer:" >&2
  echo "$jobs" >&2
  status=1
fi
# The check itself can see a job: one sent here shows up.
echo probe >"$root/probe"
lp -d "$queue" -t probe "$root/probe" >/dev/null
if [ -z "$(lpstat -W all -o "$queue" 2>/dev/null)" ]; then
  echo "the test scheduler does not show queued jobs; the check proves nothing" >&2
  status=1
fi
exit $status
