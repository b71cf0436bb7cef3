#!/usr/bin/env bash
# A live demonstration on a built-in sample node: the door on a line, a caller's terminal (minicom, which
# starts rz by itself when the ZModem download begins) on the other end, and the sysop's console beside
# it, in two tmux panes, on a tmux server of the demonstration's own (started from inside tmux too). Without
# a terminal to show it on, a scripted caller goes through the menus, downloads the file with ZModem, and the
# records the door wrote are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
bin=${TROVANDER_BIN_DIR:-}
if [ -z "$bin" ]; then
  bash scripts/install-deps.sh minicom socat
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build build -j"$(nproc)" --target trovander dsz cp437term > /dev/null
  bin=$top/build
fi

node=${TROVANDER_DEMO_DIR:-$top/demo-node}
# A tmux server of its own: other tmux servers on the machine (the sysop's own, other runs) are not
# touched, and none of their settings reach this one.
server=trovander-demo-$$
session=demo
t() { tmux -L "$server" -f /dev/null "$@"; }
rm -rf "$node"
mkdir -p "$node/downloads" "$node/home"
cp sample/trovd.cfg sample/DOOR.SYS sample/caller.rec sample/sendform.txt sample/helpfile.txt sample/trovd.def "$node/"
head -c 300000 /dev/urandom > "$node/special.zip"

# The line: two ptys joined back to back, the door on one end and the caller's terminal on the other.
socat pty,raw,echo=0,link="$node/line-door" pty,raw,echo=0,link="$node/line-caller" &
relay=$!
socket="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$server"
trap 'kill $relay 2> /dev/null || true; t kill-server 2> /dev/null || true; rm -f "$socket"' EXIT
for _ in $(seq 50); do [ -e "$node/line-caller" ] && break; sleep 0.1; done

# The caller's terminal: received files land in downloads/.
cat > "$node/home/.minirc.dfl" <<MINIRC
pu port             $node/line-caller
pu baudrate         38400
pu rtscts           No
pu downdir          $node/downloads
pu updir            $node/downloads
MINIRC

door="cd '$node' && MARLSTONE_COM1='$node/line-door' '$bin/trovander' trovd.cfg;"
door+=" echo; echo 'The door has ended. Records it wrote:'; for f in trovd.dat trovd.bbs lastcall.txt caller.rec;"
door+=" do echo \"== \$f\"; cat \"\$f\" 2> /dev/null | tr -d '\\r'; done; echo; echo 'Ctrl-b d or exit: leave the demonstration.';"
door+=" exec bash"
# minicom passes the line's bytes on as they are (-8, in the C locale) and cp437term shows them as the PC
# glyphs in UTF-8: minicom's own CP437 mapping loses box characters of a long line.
caller="cd '$node/downloads' && HOME='$node/home' TERM=xterm LANG=C LC_ALL=C '$bin/cp437term' minicom -8 -o -c on; exec bash"

# Side by side on a terminal wide enough for two 80-column screens; otherwise the sysop's console gets a
# window of its own (Ctrl-b n switches).
cols=162 rows=30
if [ -t 1 ]; then read -r rows cols < <(stty size) || true; fi
# The window is made the size it will have once attached (tmux's status line takes a row): minicom
# redraws an empty screen when its window is resized, and the caller would lose the intro.
t new-session -d -s "$session" -x "$cols" -y "$((rows - 1))" -n caller "$caller"
t set -t "$session" status-left "[demo] "
t set -t "$session" status-right-length 80
# The door starts once minicom has the line open: what the door sends before that would be lost.
for _ in $(seq 100); do
  t capture-pane -p -t "$session:0.0" | grep -qF "CTRL-A Z for help" && break
  sleep 0.1
done
if [ "$cols" -ge 162 ]; then
  t split-window -h -t "$session:0" "$door"
  t select-pane -t "$session:0.0"
  t set -t "$session" status-right " caller: left, sysop: right | leave: Ctrl-b d "
  where="Left pane: the caller (minicom). Right pane: the sysop's console (the door)."
else
  t new-window -d -t "$session:1" -n sysop "$door"
  t set -t "$session" status-right " Ctrl-b n: caller/sysop | leave: Ctrl-b d "
  where="Window 0: the caller (minicom); window 1: the sysop's console (the door). Ctrl-b n switches."
fi

if [ -t 0 ] && [ -t 1 ] && [ -z "${CI:-}" ]; then
  leave="Ctrl-b d"
  # Inside the sysop's own tmux (common over ssh) the demonstration's runs nested in the current pane:
  # Ctrl-b goes to the outer one, and Ctrl-b Ctrl-b sends it on to the inner one.
  if [ -n "${TMUX:-}" ]; then
    leave="Ctrl-b Ctrl-b d (Ctrl-b Ctrl-b n switches windows)"
    t set -t "$session" status-right " inner tmux: Ctrl-b Ctrl-b d leaves "
  fi
  echo "$where"
  echo "Sysop keys in the sysop's pane: F3 F4 F7 flags, Home help, arrows time/level, F10 chat, F8 throw out."
  echo "Leave with $leave. Starting in 3 seconds..."
  sleep 3
  TMUX= t attach -t "$session"
  exit 0
fi

# Scripted caller: intro, A, the send form, ZModem, B, the success pause.
caller_pane="$session:0.0"
wait_for() {  # text in the caller's pane
  for _ in $(seq 300); do
    t capture-pane -p -t "$caller_pane" | grep -qF "$1" && return 0
    sleep 0.1
  done
  echo "demo: the caller never saw: $1" >&2
  t capture-pane -p -t "$caller_pane" >&2
  exit 1
}
wait_for "Press <ENTER> to Continue"
t capture-pane -p -t "$caller_pane" > "$node/intro-screen.txt"
# The intro's box as the door sends it: 64 lines across, top and bottom.
for corners in '┌┐' '└┘'; do
  if ! LC_ALL=C.UTF-8 grep -qx " *${corners:0:1}─\{64\}${corners:1:1}" "$node/intro-screen.txt"; then
    echo "demo: the caller's intro box is not whole:" >&2
    cat "$node/intro-screen.txt" >&2
    exit 1
  fi
done
t send-keys -t "$caller_pane" Enter
wait_for "Please enter your selection now"; t send-keys -t "$caller_pane" a
wait_for "Press <ENTER> to Continue"; t send-keys -t "$caller_pane" Enter
wait_for "Please enter the letter of your choice now"; t send-keys -t "$caller_pane" z
wait_for "to BEGIN the transfer"; t send-keys -t "$caller_pane" b
# minicom starts its ZModem receiver when it sees the download begin; should it miss the start, the caller
# starts it by hand (Ctrl-A R, ZModem), as a person would.
started=
for _ in $(seq 100); do
  screen=$(t capture-pane -p -t "$caller_pane")
  if grep -qF "zmodem download" <<< "$screen"; then started=1; break; fi
  sleep 0.1
done
if [ -z "$started" ]; then
  t send-keys -t "$caller_pane" C-a r
  wait_for "zmodem"; t send-keys -t "$caller_pane" Enter
fi
wait_for "press any key to continue"; t send-keys -t "$caller_pane" Space  # minicom's transfer window
for _ in $(seq 300); do
  screen=$(t capture-pane -p -t "$caller_pane")
  if grep -qF "successfully downloaded" <<< "$screen"; then t send-keys -t "$caller_pane" Enter; break; fi
  grep -qF "exclusive home of Trovander" <<< "$screen" && break
  sleep 0.1
done
for _ in $(seq 100); do grep -q "ADA CALLER" "$node/trovd.bbs" 2> /dev/null && break; sleep 0.1; done
cmp "$node/special.zip" "$node/downloads/special.zip"
echo "The caller received special.zip ($(stat -c %s "$node/downloads/special.zip") bytes) in $node/downloads."
for f in trovd.dat trovd.bbs lastcall.txt; do echo "== $f"; tr -d '\r' < "$node/$f"; done
