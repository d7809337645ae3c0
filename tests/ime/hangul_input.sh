#!/usr/bin/env bash
# Types Hangul into the program through a real input method under Xvfb, ibus-hangul or
# fcitx5-hangul, as a pharmacist does with the 두벌식 keyboard (t j c h is 서초), and checks what
# the pharmacy tab and the entry dialog store:
#   1. a bank name one syllable longer than its box: the last syllable goes whole to 예금주;
#   2. Enter right after the tenth syllable of the bank name: the focus moves once;
#   3. letters and digits typed in Hangul mode into the account number arrive as typed;
#   4. a click on another box and on "저 장" while a syllable is composed: each syllable stays
#      in the box where it was typed, once, and the clicked box keeps its text;
#   5. syllables typed past a full 예금주 reach no box: the account number takes no input method,
#      and the digits typed after them arrive there;
#   6. syllables typed past a full 은행명: once the typing pauses, the focus colour is in 예금주,
#      where they went, and each Backspace takes back one of them;
#   7. in the entry dialog, a syllable typed past a full 단위 reaches no box: the price box takes
#      no Hangul, has the focus colour once the typing pauses, and keeps the digits typed next.
#
#   tests/ime/hangul_input.sh ibus|fcitx5 [path/to/stockreturn]
#
# Needs the Debian packages xvfb xdotool x11-utils imagemagick dbus-x11 libglib2.0-bin sqlite3 and
# ibus ibus-hangul, or fcitx5 fcitx5-hangul fcitx5-frontend-qt6 (scripts/setup.sh ci installs
# them); `make ime-test` builds the program and runs it with both.
set -u
ENGINE=${1:?usage: hangul_input.sh ibus|fcitx5 [program]}
APP=$(readlink -f "${2:-build/src/app/stockreturn}")
[ -x "$APP" ] || { echo "no program at $APP" >&2; exit 2; }
case "$ENGINE" in
ibus) daemon=ibus-daemon ;;
fcitx5) daemon=fcitx5 ;;
*) echo "unknown input method '$ENGINE'" >&2; exit 2 ;;
esac
for tool in Xvfb xdotool xdpyinfo import "$daemon" gsettings dbus-launch sqlite3 python3 setsid; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

WORK=$(mktemp -d)
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/home/.config
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_IM_MODULE=$ENGINE XMODIFIERS=@im=$ENGINE GTK_IM_MODULE=$ENGINE
[ "$ENGINE" = fcitx5 ] && export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx GTK_IM_MODULE=fcitx
unset QT_QPA_PLATFORM

for n in $(seq 140 199); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
Xvfb :$n -screen 0 1280x1024x24 -dpi 96 -noreset -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=:$n
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
eval "$(dbus-launch --sh-syntax)"
APP_PID=
IM_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ "$ENGINE" = ibus ] && ibus exit >/dev/null 2>&1
  [ -n "$IM_PID" ] && kill "$IM_PID" 2>/dev/null
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  kill "$XVFB" 2>/dev/null
  [ -n "${IME_KEEP:-}" ] && echo "kept $WORK" >&2 || rm -rf "$WORK"
}
trap cleanup EXIT

# Each daemon runs in a session of its own, so that it outlives the shell step that started it.
if [ "$ENGINE" = ibus ]; then
  # ibus-hangul reads its settings through GSettings: a key file keeps them without dconf.
  export GSETTINGS_BACKEND=keyfile
  gsettings set org.freedesktop.ibus.engine.hangul initial-input-mode 'hangul'
  setsid ibus-daemon --daemonize --replace --panel=disable --emoji-extension=disable >/dev/null 2>&1
  for _ in $(seq 100); do ibus engine hangul >/dev/null 2>&1 && break; sleep 0.1; done
  [ "$(ibus engine 2>/dev/null)" = hangul ] || { echo "ibus-hangul did not start" >&2; exit 2; }
else
  # Hangul as the active input method of every window from the start.
  mkdir -p "$XDG_CONFIG_HOME/fcitx5"
  cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=hangul

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=hangul
Layout=

[GroupOrder]
0=Default
PROFILE
  cat >"$XDG_CONFIG_HOME/fcitx5/config" <<'CONFIG'
[Behavior]
ActiveByDefault=True
ShareInputState=All
CONFIG
  setsid fcitx5 --disable=classicui,notificationitem,kimpanel,clipboard,emoji,quickphrase,unicode,spell,cloudpinyin \
    >"$WORK/fcitx5.log" 2>&1 &
  IM_PID=$!
  # Asked of the bus itself: a call to fcitx5 before it holds its name would have the bus start a
  # second fcitx5 (its D-Bus service file), and one of the two ends for want of the name.
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
  done
  kill -0 "$IM_PID" 2>/dev/null || { echo "fcitx5 did not start" >&2; cat "$WORK/fcitx5.log" >&2; exit 2; }
fi

FAILS=0
check() { # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok    $1: '$3'"; else echo "FAIL  $1: expected '$2', got '$3'"; FAILS=$((FAILS + 1)); fi
}
keys() { for k in "$@"; do xdotool key --clearmodifiers "$k"; sleep 0.06; done; sleep 0.3; }
# keys of Hangul syllables, 두벌식: hangul 서초 -> t j c h
hangul() { keys $(echo "$1" | sed 's/./& /g'); }
stored() { sqlite3 "$DATA/st_drug.mdb" "select $1 from PharmInfo"; }

start() {
  DATA=$WORK/data$1
  mkdir -p "$DATA"
  "$APP" --data-dir "$DATA" >"$WORK/app$1.log" 2>&1 &
  APP_PID=$!
  local w=
  for _ in $(seq 300); do
    w=$(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || { echo "the program did not show its window" >&2; exit 2; }
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
  sleep 1
}
stop() { kill "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null; APP_PID=; }

# Where the focused box is: the box with the focus colour, the tooltip background of the main
# window or the light yellow of the entry dialog (focused_box 251 253 200).
focused_box() {
  import -window root -depth 8 ppm:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
pix = parts[4]
target = bytes((int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])))
xs, ys = [], []
for y in range(0, h):
    row = pix[y * w * 3:(y + 1) * w * 3]
    i = row.find(target)
    if i >= 0 and i % 3 == 0:
        xs.append(i // 3); ys.append(y)
        j = row.rfind(target); xs.append(j // 3)
print(min(xs), min(ys), max(xs), max(ys)) if xs else print("none")' "${1:-255}" "${2:-255}" "${3:-220}"
}
top_of_focused() { local box; box=$(focused_box "$@"); [ "$box" = none ] && echo none || echo "$box" | cut -d' ' -f2; }
windows() { xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null | wc -l; }
entries() { sqlite3 "$DATA/st_drug.mdb" "select $1 from St_Drug"; }
click_at() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }

# The first boxes of the pharmacy tab, filled with the keyboard on a first run.
fill_first_boxes() {
  hangul tjch; keys Return; sleep 1; keys Return; sleep 0.5   # 서초, the first sub-chapter
  hangul godqhrdirrnr; keys Return                            # 행복약국
  hangul rladirtk; keys Return                                # 김약사
  keys 1 2 3 Return
  keys 0 2 minus 1 2 3 4 Return
  hangul tjdnf; keys Return                                   # 서울
}

echo "== 1: eleven syllables into the ten places of 은행명, then Enter"
start 1
fill_first_boxes
hangul gksrnrtmxosekemckxkemdmsgod; keys Return             # 한국스탠다드차타드은행
keys a 1 b 2 Return                                           # 계좌번호 in Hangul mode
sleep 1
# The box keeps ten syllables; the stored column is 10 bytes wide, five syllables.
check "은행명" "한국스탠다" "$(stored bkName)"
check "예금주 (the eleventh syllable, whole)" "행" "$(stored bkMaster)"
check "계좌번호 (Hangul mode, no input method)" "a1b2" "$(stored bkNumber)"
check "약국명" "행복약국" "$(stored pName)"
check "약사명" "김약사" "$(stored Name)"
check "주소" "서울" "$(stored Address)"
stop

echo "== 2: Enter right after the tenth syllable of 은행명"
start 2
fill_first_boxes
hangul gksrnrtmxosekemckxkemdms; keys Return                # 한국스탠다드차타드은
hangul rla; keys Return                                       # 김, where the focus is now
keys 1 Return
sleep 1
check "은행명" "한국스탠다" "$(stored bkName)"
check "예금주 (Enter moved once)" "김" "$(stored bkMaster)"
check "계좌번호" "1" "$(stored bkNumber)"
stop

echo "== 3: clicks while a syllable is composed"
start 3
read -r X0 Y0 _ _ <<<"$(focused_box)"                         # 분회명 has the focus
[ -n "${Y0:-}" ] && [ "$X0" != none ] || { echo "focused box not found" >&2; exit 2; }
row_y() { echo $((Y0 + 80 + 40 * ($1 - 1) + 10)); }            # pharmacyNameBox is 80 pixels lower
fill_first_boxes
hangul rnrals; keys Return                                    # 국민 in 은행명
hangul ghdrlf                                                 # 홍[길] in 예금주, 길 composed
click_at $((X0 + 80)) "$(row_y 6)"                            # click on 은행명: its text is selected
keys End                                                      # typing goes on after it
hangul tlsgks                                                 # 신[한], 한 composed
click_at $((X0 + 568 + 32)) $((Y0 - 28 + 16))                 # "저 장"
sleep 1
# The entry tab after the save; its drug name box must be empty (look at it with IME_SHOT_DIR=dir).
[ -n "${IME_SHOT_DIR:-}" ] && import -window root "$IME_SHOT_DIR/$ENGINE-hangul-after-save.png"
check "예금주 (composed when 은행명 was clicked)" "홍길" "$(stored bkMaster)"
check "은행명 (clicked, then typed, composed when 저 장 was clicked)" "국민신한" "$(stored bkName)"
stop

echo "== 4: a syllable typed past a full 예금주"
start 4
fill_first_boxes
hangul rnrals; keys Return                                    # 국민 in 은행명
hangul rkskekfkakqktkdkwkckzkxkvkgkrksk                       # 가나다라마바사아자차카타파하가나 (16)
hangul ekfkakqk                                               # 다라마바: 20 in all, the box is full
hangul gksrnr                                                 # 한국, typed past the full box
keys 1 2 3 Return                                             # digits, still in Hangul mode
sleep 1
# The box holds twenty syllables; the stored column is 20 bytes wide, ten syllables.
check "예금주 (full)" "가나다라마바사아자차" "$(stored bkMaster)"
check "계좌번호 (no syllable, the digits typed after them)" "123" "$(stored bkNumber)"
stop

echo "== 5: syllables typed past a full 은행명, a pause, two Backspaces"
start 5
fill_first_boxes
BANK_TOP=$(top_of_focused)                                    # 은행명 has the focus
hangul gksrnrtmxosekemckxkemdms                               # 한국스탠다드차타드은: full
hangul godghdrlf                                              # 행홍길, 길 composed
sleep 1.5
HOLDER_TOP=$(top_of_focused)
check "the focus colour after the pause (rows below 은행명)" "1" \
  "$([ "$BANK_TOP" != none ] && [ "$HOLDER_TOP" != none ] && echo $(((HOLDER_TOP - BANK_TOP + 20) / 40)))"
keys BackSpace BackSpace Return                               # 행홍길 -> 행홍 -> 행
keys 4 5 6 Return
sleep 1
check "은행명" "한국스탠다" "$(stored bkName)"
check "예금주 (one syllable taken back by each Backspace)" "행" "$(stored bkMaster)"
check "계좌번호" "456" "$(stored bkNumber)"
stop

echo "== 6: a syllable typed past a full 단위 in the entry dialog"
start 6
fill_first_boxes
hangul rnrals; keys Return Return 1 Return                    # 국민, no 예금주, 1: saved
sleep 1
keys Tab space                                                # 신규입력, from the drug search box
sleep 1
[ "$(windows)" -ge 2 ] || echo "the entry dialog did not open" >&2
keys A 1 Return                                               # 약가코드
hangul xkdlfpshf; keys Return                                 # 타이레놀
keys Tab                                                      # past 제약회사 without a search
UNIT_TOP=$(top_of_focused 251 253 200)
hangul rkskekfkakqktkdkwkckzkxkvkgkrkskekfkakqk               # 20 syllables: 단위 is full
hangul tj                                                     # 서, typed past it
sleep 1.5
PRICE_TOP=$(top_of_focused 251 253 200)
keys 1 2 0 0 Return 3 Return Return                           # 구입단가, 완포장수량, 개봉수량
keys Return Return                                            # the two dates
keys Tab Tab space Return Return                              # 약사회, its destination
keys Return                                                   # 확  인
sleep 1
check "단위 (full)" "가나다라마바사아자차" "$(entries Unit)"
check "구입단가 (no syllable, the digits typed next)" "1200" "$(entries Cost)"
check "완포장수량" "3" "$(entries stUnitA)"
check "the focus colour after the pause (below 단위)" "yes" \
  "$([ "$UNIT_TOP" != none ] && [ "$PRICE_TOP" != none ] && [ "$PRICE_TOP" -gt "$UNIT_TOP" ] && echo yes)"
stop

echo "== $ENGINE: $FAILS failed"
[ "$FAILS" = 0 ]
