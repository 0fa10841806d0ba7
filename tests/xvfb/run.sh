#!/usr/bin/env bash
# Real-window tests: lumiquad-panel on X servers of their own (Xvfb, xcb
# platform), driven with xdotool the way an operator uses it, against
# lumiquad-sim. Every wait is for a state (a window mapped or gone, a
# geometry, the simulator having seen a request, a picture), never for a
# fixed time.
#
#   tests/xvfb/run.sh BIN_DIR [SHOT_DIR]
#
# With SHOT_DIR the pictures of the scaled window (scaled-1400.png,
# scaled-800.png), of the main window (screenshot.png), of the displays after
# the sensor stopped answering (stale.png) and of the window at a device
# pixel ratio of 2 (hidpi.png) are kept there.
set -euo pipefail
bin=$(cd "$1" && pwd)
shots=${2:-}
work=$(mktemp -d /tmp/lq-xvfb.XXXXXX)
pids=()
failures=0

cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
note() { echo "-- $*"; }

# wait_for SECONDS WHAT COMMAND...: polls until COMMAND succeeds.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $end ]; then
      echo "timed out waiting for: $what"
      return 1
    fi
    sleep 0.05
  done
}

# start_x WIDTHxHEIGHT: an X server on a free display; sets DISPLAY.
xservers=0
start_x() {
  xservers=$((xservers + 1))
  local fdfile="$work/display.$xservers"
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$fdfile" >"$work/xvfb.$xservers.log" 2>&1 &
  xpid=$!
  pids+=("$xpid")
  wait_for 20 "X server $1" test -s "$fdfile"
  export DISPLAY=":$(head -n1 "$fdfile")"
  wait_for 20 "X server answering" xdotool getdisplaygeometry
}
stop_x() { kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; }

# A copy of the program in a folder of its own, its settings pointing at
# 127.0.0.1:PORT (and choosing LANGUAGE when given). Sets progdir.
make_program() {
  progdir="$work/prog.$1"
  mkdir -p "$progdir"
  cp "$bin/lumiquad-panel" "$bin/LumiquadTalvernV1_2.uir" "$bin/logoZEB.bmp" "$bin/logoZEB.svg" "$progdir/"
  "$progdir/lumiquad-panel" --write-tcp-settings "$progdir/PanelSettings.cfg" 127.0.0.1 "$2" ${3:+"$3"}
}

# start_panel [ENV...]: starts the program of progdir; sets panel_pid and W.
start_panel() {
  local try
  for try in 1 2; do
    env "$@" QT_QPA_PLATFORM=xcb "$progdir/lumiquad-panel" >"$progdir/out.log" 2>&1 &
    panel_pid=$!
    pids+=("$panel_pid")
    W=""
    wait_for 60 "main window" main_window_or_gone || true
    # The X server refusing a connection (seen on overloaded machines) is
    # not the program's fault: one more start.
    if ! kill -0 "$panel_pid" 2>/dev/null && grep -q 'no Qt platform plugin could be initialized' "$progdir/out.log"; then
      wait "$panel_pid" 2>/dev/null || true
      echo "the program could not reach the X server ($DISPLAY); starting it again"
      continue
    fi
    break
  done
  if ! main_window >/dev/null; then
    echo "windows shown: $(xdotool search --onlyvisible --name . 2>/dev/null | xargs -r -n1 xdotool getwindowname | tr '\n' '|')"
    echo "the program printed: $(grep -v XDG_RUNTIME "$progdir/out.log" | tail -n 5)"
    echo "the X server ($DISPLAY) printed: $(tail -n 5 "$work/xvfb.$xservers.log")"
    return 1
  fi
  W=$(main_window)
}
main_window() { xdotool search --onlyvisible --name '^LUMIQUAD TALVERN Kelvo V1.2$' | head -n1 | grep .; }
main_window_or_gone() { main_window || ! kill -0 "$panel_pid" 2>/dev/null; }
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -n1 | grep .; }
no_window_named() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
stop_panel() { kill "$panel_pid" 2>/dev/null || true; wait "$panel_pid" 2>/dev/null || true; }

geometry() { xdotool getwindowgeometry --shell "$W" | tr '\n' ' '; }
has_geometry() { # X Y WIDTH HEIGHT
  local g
  g=$(geometry)
  [[ "$g" == *"X=$1 Y=$2 WIDTH=$3 HEIGHT=$4 "* ]]
}
has_size() { [[ "$(geometry)" == *"WIDTH=$1 HEIGHT=$2 "* ]]; }

# at X Y: a point given in the main window's resource pixels, in the window
# as it is scaled now (the same factor and band as the program uses).
at() {
  local w h
  eval "$(xdotool getwindowgeometry --shell "$W")"
  w=$WIDTH h=$HEIGHT
  awk -v x="$1" -v y="$2" -v w="$w" -v h="$h" 'BEGIN {
    f = w / 1014; if (h / 690 < f) f = h / 690
    ox = int((w - 1014 * f) / 2); oy = int((h - 690 * f) / 2)
    printf "%d %d\n", ox + x * f + 0.5, oy + y * f + 0.5 }'
}
right_click() { xdotool mousemove --window "$W" $(at "$1" "$2") click 3; }
# Both clicks in one go: on a busy machine a pause between them can exceed the
# double-click interval, and the toolkit then rightly sees two single clicks.
right_double_click() { xdotool mousemove --window "$W" $(at "$1" "$2") click --repeat 2 --delay 1 3; }
left_click() { xdotool mousemove --window "$W" $(at "$1" "$2") click 1; }
key_to() { xdotool windowfocus --sync "$1" key "$2"; }
region_hash() { "$bin/lq-xshot" hash "$W" "$@" 2>/dev/null; }
painted_pictures() { [ "$("$bin/lq-xshot" colours "$W" 2>/dev/null || echo 0)" -gt 200 ]; }
# The program has taken the new size: its picture at that size is painted and
# stays the same.
settled() {
  has_size "$1" "$2" && painted_pictures &&
    [ "$(region_hash 0 0 "$1" "$2")" = "$(region_hash 0 0 "$1" "$2")" ] && has_size "$1" "$2"
}
# resize_to WIDTH HEIGHT, as a window manager would, until the program shows it.
resize_to() {
  local _
  for _ in 1 2 3; do
    xdotool windowsize --sync "$W" "$1" "$2"
    wait_for 5 "the program at $1 x $2" settled "$1" "$2" && return 0
  done
  return 1
}
hash_is() { [ "$(region_hash "$2" "$3" "$4" "$5")" = "$1" ]; }

# ---- the simulator, steered through its standard input --------------------------------
# start_sim [PORT [OPTIONS...]]: the demo's simulator (or one with OPTIONS) on
# PORT, by default a free one; sets sim_port.
start_sim() {
  local port=${1:-0}
  shift || true
  local opts=("$@")
  [ ${#opts[@]} -gt 0 ] || opts=(--preset demo)
  coproc SIM { exec "$bin/lumiquad-sim" --tcp "$port" "${opts[@]}" 2>&1; }
  pids+=("$SIM_PID")
  local line
  while read -r -t 10 -u "${SIM[0]}" line; do
    if [[ "$line" =~ listening\ on\ 127\.0\.0\.1:([0-9]+) ]]; then
      sim_port=${BASH_REMATCH[1]}
      return 0
    fi
  done
  echo "the simulator did not start"
  return 1
}
# requests ORDER: how many requests of that order the simulator has seen.
requests() {
  local line
  echo requests >&"${SIM[1]}"
  while read -r -t 10 -u "${SIM[0]}" line; do
    if [[ "$line" == requests:* ]]; then
      local n
      n=$(tr ' ' '\n' <<<"${line#requests:}" | awk -F: -v o="$1" '$1 == o { print $2 }')
      echo "${n:-0}"
      return 0
    fi
  done
  echo 0
}
requests_above() { [ "$(requests "$1")" -gt "$2" ]; }
stop_sim() { kill "$SIM_PID" 2>/dev/null || true; wait "$SIM_PID" 2>/dev/null || true; }
# No request has written or stored parameters (orders 1 and 3).
sensor_untouched() { [ "$(requests 1)" = 0 ] && [ "$(requests 3)" = 0 ]; }
# answer_question KEY: the start-up question, answered with KEY, and the
# parameter read that follows.
answer_question() {
  local before q
  before=$(requests 2)
  wait_for 30 "the start-up question" window_named 'ATTENTION!' || fail "no start-up question"
  if q=$(window_named 'ATTENTION!'); then
    key_to "$q" "$1"
    wait_for 10 "the question closed" no_window_named 'ATTENTION!' || fail "question stays open"
  fi
  wait_for 20 "the parameter read" requests_above 2 $((before + 1)) || fail "parameters were not read"
}
pixel() { "$bin/lq-xshot" pixel "$W" $(at "$1" "$2") 2>/dev/null; }
pixel_is() { [ "$(pixel "$1" "$2")" = "$3" ]; }

# check_scaled WIDTH HEIGHT: resized so, a right click where the scaled
# window shows GO opens GO's help; the picture is kept with SHOT_DIR.
check_scaled() {
  resize_to "$1" "$2" || fail "the window did not take $1 x $2"
  right_click "${go_button[@]}"
  wait_for 10 "GO's help in the scaled window" window_named 'INFO!' || fail "GO not at its scaled place"
  if p=$(window_named 'INFO!'); then key_to "$p" Return; fi
  wait_for 10 "the help popup closed" no_window_named 'INFO!' || true
  if [ -n "$shots" ]; then "$bin/lq-xshot" save "$W" "$shots/scaled-$1.png" >/dev/null 2>&1; fi
}

# Points of the resource used below (main window pixels at scale 1).
main_background=(600 40)  # the title strip beside the title text
data_background=(535 315) # between the two rows of graphs
go_button=(249 659)
grid=(18 243 352 266)     # the teach grid on the ASSISTANT page
grid_cell=(70 312)

# ======================================================================================
note "start-up against the simulator, F11 then F12, help popup, Tab, right double click"
start_x 1280x800
start_sim
make_program sim "$sim_port"
start_panel
# Return answers NO: the sensor's parameters and taught colours stay; only
# the identification, the name, the EEPROM load and the two reads go out.
answer_question Return
sensor_untouched || fail "Return at the start-up question wrote to the sensor"

# F11 starts the live loop, F12 stops it.
key_to "$W" F11
wait_for 20 "live requests" requests_above 8 5 || fail "F11 started no live loop"
key_to "$W" F12
stopped() {
  local a b
  a=$(requests 8)
  sleep 0.3
  b=$(requests 8)
  [ "$a" = "$b" ]
}
wait_for 20 "the live loop to stop" stopped || fail "F12 did not stop the live loop"
if [ -n "$shots" ]; then "$bin/lq-xshot" save "$W" "$shots/screenshot.png" >/dev/null 2>&1; fi

# A right click on GO shows its help.
right_click "${go_button[@]}"
wait_for 10 "the help popup" window_named 'INFO!' || fail "no help popup on GO"
if p=$(window_named 'INFO!'); then
  key_to "$p" Return
  wait_for 10 "the help popup closed" no_window_named 'INFO!' || fail "help popup stays"
fi

# Tab leaves the teach grid alone: a click and Tab presses neither select a
# cell nor move a cell cursor; the grid looks as before.
before=$(region_hash "${grid[@]}")
left_click "${grid_cell[@]}"
for k in Tab Tab Tab shift+Tab Tab; do key_to "$W" "$k"; done
right_click "${go_button[@]}" # events are handled in order: the popup shows after the keys
wait_for 10 "the help popup" window_named 'INFO!' || fail "no help popup after the Tab keys"
if p=$(window_named 'INFO!'); then key_to "$p" Return; fi
wait_for 10 "the help popup closed" no_window_named 'INFO!' || true
wait_for 10 "the grid as before" hash_is "$before" "${grid[@]}" ||
  fail "the teach grid changed after a click and Tab presses"

# Right double clicks on the main panel's background restore 1014 x 690,
# centred, whatever was clicked on either panel before. Each round moves the
# window away from the centre it was restored to: the program must send it
# back, although the toolkit may not have heard of the move (twice through,
# as that is more likely once the window has been centred before).
sequences=(
  "d1 m2" "d2 m2" "d1 d2 m2" "m1 d2 m2" "d1 m1 d1 m2" "d2 resize m2" "d1 resize m1 m2"
)
for seq in "${sequences[@]}" "${sequences[@]}"; do
  xdotool windowmove --sync "$W" 40 20
  resize_to 900 600 || fail "the window did not take 900 x 600"
  for step in $seq; do
    case $step in
      d1) right_click "${data_background[@]}" ;;
      d2) right_double_click "${data_background[@]}" ;;
      m1) right_click "${main_background[@]}" ;;
      m2) right_double_click "${main_background[@]}" ;;
      resize) resize_to 950 620 || fail "the window did not take 950 x 620" ;;
    esac
  done
  # A double click the machine's load stretched into two clicks is given
  # again; a program that stopped restoring fails every time.
  restored=no
  for _ in 1 2 3 4; do
    if wait_for 3 "1014 x 690 centred after: $seq" has_geometry 133 55 1014 690; then
      restored=yes
      break
    fi
    right_double_click "${main_background[@]}"
  done
  [ $restored = yes ] || fail "no restore after '$seq': $(geometry)"
  # A click meant for a background that hit a control would open its help.
  if p=$(window_named 'INFO!'); then
    fail "a background click of '$seq' opened a help popup"
    key_to "$p" Return
  fi
done

# Shrunk to 800 x 545, everything is still there and in its place: a right
# click on GO where the scaled window shows it opens GO's help.
check_scaled 800 545
stop_panel
stop_x

# ======================================================================================
note "a connect that waits: the window repaints, no operator event is dispatched"
start_x 1280x800
"$bin/lq-stall" </dev/null >"$work/stall.port" &
pids+=("$!")
wait_for 10 "the stalling listener" test -s "$work/stall.port"
stall_port=$(cat "$work/stall.port")
make_program stall "$stall_port"
port_hex=$(printf '%04X' "$stall_port")
# A connection of the program to that port in SYN_SENT (state 02).
connecting() { awk -v p=":$port_hex" '$3 ~ p"$" && $4 == "02"' /proc/net/tcp | grep -q .; }
# One try: 0 the window was repainted while the connect waited, 1 it was
# not (three pictures during the wait, none painted, the last taken 2 s or
# more after the window was uncovered), 2 undecided (the machine was too slow
# to look while the connect lasted).
repaint_try() {
  start_panel
  if ! wait_for 10 "the connect waiting" connecting; then
    stop_panel
    return 2
  fi
  xdotool windowunmap --sync "$W"
  xdotool windowmap --sync "$W"
  # The operator asks for GO's help while the program waits.
  right_click "${go_button[@]}"
  local unpainted=0 result=2 mapped_ms unpainted_ms=0
  mapped_ms=$(date +%s%3N)
  while connecting; do
    if painted_pictures; then
      connecting || break
      result=0
      if window_named 'INFO!' >/dev/null && connecting; then
        fail "a help popup opened while the connect was waiting"
      fi
      break
    fi
    if connecting; then
      unpainted=$((unpainted + 1))
      unpainted_ms=$(($(date +%s%3N) - mapped_ms))
    fi
  done
  # A busy machine may starve the program for a moment; a window still
  # blank two seconds after it was uncovered was not repainted.
  [ $result = 2 ] && [ $unpainted -ge 3 ] && [ $unpainted_ms -ge 2000 ] && result=1
  if [ $result = 0 ]; then
    wait_for 20 "the connection popup" window_named 'ATTENTION!' || fail "no connection popup"
  fi
  stop_panel
  return $result
}
verdict=2
for _ in 1 2 3; do
  set +e
  repaint_try
  verdict=$?
  set -e
  [ $verdict = 2 ] || break
done
case $verdict in
  1) fail "the uncovered window stayed unpainted while the connect waited" ;;
  2) fail "could not look at the window while the connect waited (machine too slow)" ;;
esac
stop_x

# ======================================================================================
note "a window larger than the screen opens at the largest size that fits"
start_x 1280x800
make_program small "$sim_port"
start_panel QT_SCALE_FACTOR=2
wait_for 10 "a window inside the screen" \
  bash -c "eval \"\$(xdotool getwindowgeometry --shell $W)\"; [ \$WIDTH -le 1280 ] && [ \$HEIGHT -le 800 ] && [ \$X -ge 0 ] && [ \$Y -ge 0 ] && [ \$((X + WIDTH)) -le 1280 ] && [ \$((Y + HEIGHT)) -le 800 ]" ||
  fail "the window does not fit the screen: $(geometry)"
stop_panel
stop_x

note "the window scaled to 1400 x 953"
start_x 1600x1000
make_program large "$sim_port"
start_panel
answer_question Escape # NO as well
sensor_untouched || fail "Escape at the start-up question wrote to the sensor"
check_scaled 1400 953
stop_panel
stop_x

# ======================================================================================
note "Return at the connection popup: the program goes on offline"
start_x 1280x800
# A port on which nothing listens: the connect is refused at once.
refused_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
make_program refused "$refused_port"
start_panel
wait_for 30 "the connection popup" window_named 'ATTENTION!' || fail "no connection popup"
if q=$(window_named 'ATTENTION!'); then key_to "$q" Return; fi
wait_for 10 "the popup closed" no_window_named 'ATTENTION!' || fail "connection popup stays"
# Still running, and its window still answers: the help of GET (usable
# offline; GO is dimmed) opens.
right_click 165 659
if wait_for 10 "GET's help after OFFLINE" window_named 'INFO!'; then
  key_to "$(window_named 'INFO!')" Return
else
  fail "Return at the connection popup did not leave the program running"
fi
kill -0 "$panel_pid" 2>/dev/null || fail "the program ended on Return at the connection popup"
stop_panel
stop_x

# ======================================================================================
note "a sensor that stops answering: its last values look stale until the next record"
stop_sim # the simulator of the first checks
start_x 1280x800
start_sim
make_program stale "$sim_port" 1
start_panel
answer_question Return
# Points of the main window inside DISP_X (its empty left part) and the red bar.
disp_x=(397 575)
bar_red=(704 563)
# The red bar before any record (empty); its colour once records arrive.
empty_bar=$(pixel "${bar_red[@]}")
bar_filled() { [ "$(pixel "${bar_red[@]}")" != "$empty_bar" ]; }
key_to "$W" F11
before=$(requests 8)
wait_for 20 "live requests" requests_above 8 $((before + 20)) || fail "F11 started no live loop"
wait_for 10 "DISP_X painted as current" pixel_is "${disp_x[@]}" ffffff || fail "DISP_X not white: $(pixel "${disp_x[@]}")"
wait_for 10 "the red bar filled" bar_filled || fail "the red bar shows no record: $(pixel "${bar_red[@]}")"
live_bar=$(pixel "${bar_red[@]}")
stop_sim
wait_for 20 "DISP_X dimmed" pixel_is "${disp_x[@]}" eeeeee || fail "DISP_X not dimmed after the failure: $(pixel "${disp_x[@]}")"
[ "$(pixel "${bar_red[@]}")" != "$live_bar" ] || fail "the red bar is not dimmed after the failure ($live_bar)"
if [ -n "$shots" ]; then "$bin/lq-xshot" save "$W" "$shots/stale.png" >/dev/null 2>&1; fi
# The simulator again on the same port; TRY TO CONNECT on the CONNECT page
# (in front since the failure report).
start_sim "$sim_port"
# The loop ends after the exchange that was waiting when the server closed
# (up to its 3 s limit); a click on the still dimmed button would be lost.
# The button's label is drawn black again (grey while dimmed).
connect_released() { [ "$("$bin/lq-xshot" darkest "$W" $(at 20 305) 160 20 2>/dev/null || echo 255)" -lt 64 ]; }
wait_for 20 "TRY TO CONNECT released" connect_released || fail "the loop did not end after the failure"
left_click 100 315
answer_question Return
pixel_is "${disp_x[@]}" eeeeee || fail "a new connection alone showed the old values as current"
key_to "$W" F11
before=$(requests 8)
wait_for 20 "live requests" requests_above 8 $((before + 5)) || fail "GO after the reconnect started nothing"
key_to "$W" F12
wait_for 10 "DISP_X current again" pixel_is "${disp_x[@]}" ffffff || fail "DISP_X still dimmed after new records: $(pixel "${disp_x[@]}")"
wait_for 10 "the red bar current again" pixel_is "${bar_red[@]}" "$live_bar" || fail "the red bar still dimmed: $(pixel "${bar_red[@]}") (live $live_bar)"
stop_panel
stop_x

# ======================================================================================
note "a run at QT_SCALE_FACTOR=2, then one at 1: the window opens at 1014 x 690"
start_x 1280x800
make_program scales "$sim_port" 1
# run_and_close [ENV...]: a run that ends through the close box (settings stored).
run_and_close() {
  env "$@" QT_QPA_PLATFORM=xcb timeout 60 "$progdir/lumiquad-panel" --screenshot "$work/close.png" \
    --after-ms 500 --close >"$progdir/close.log" 2>&1
}
stored() { tr -d '\r' <"$progdir/PanelSettings.cfg" | grep -q "^MAINPANEL $1 = $2\$"; }
run_and_close || fail "the run at scale 1 did not end cleanly"
stored WIDTH 1014 && stored HEIGHT 690 || fail "the run at scale 1 stored another size"
# The logical screen at scale 2 (640 x 400) is smaller than the window.
run_and_close QT_SCALE_FACTOR=2 || fail "the run at scale 2 did not end cleanly"
stored WIDTH 1014 && stored HEIGHT 690 || fail "the run at scale 2 stored the size of its screen: $(grep MAINPANEL "$progdir/PanelSettings.cfg" | tr -d '\r' | tr '\n' ' ')"
start_panel
wait_for 10 "1014 x 690 at scale 1" has_size 1014 690 || fail "after a run at scale 2: $(geometry)"
answer_question Return
stop_panel
stop_x
if [ -n "$shots" ]; then
  # A screen on which the window fits at scale 2: the logo drawn from its SVG.
  start_x 2200x1500
  make_program hidpi "$sim_port" 1
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 timeout 60 "$progdir/lumiquad-panel" --press-go \
    --after-ms 2500 --screenshot "$shots/hidpi.png" >/dev/null 2>&1 || fail "no picture at scale 2"
  stop_x
fi

# ======================================================================================
note "the popups of the assistant and the file checks show their whole titles"
stop_sim
start_sim 0 --model v4
not_parameters="$work/not-parameters.ini"
printf '[GENERAL INFO]\r\nFILE TYPE: = "Panel Settings"\r\n' >"$not_parameters"
other_version="$work/other-version.ini"
printf '[GENERAL INFO]\r\nFILE TYPE: = "Parameter File"\r\nKELVO VERSION: = "LUMIQUAD TALVERN Kelvo V9"\r\n' >"$other_version"
# The open popup: a visible window other than the main one.
popup() {
  xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$W" | head -n1 | grep .
}
gone() { ! xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1"; }
# check_popups SCALE PATH...: answers popups until the main window stays alone;
# each must be at least as wide as its title. The file dialogue gets the next
# PATH. Prints the titles seen.
check_popups() {
  local scale=$1 idle=0 p title width need
  shift
  local paths=("$@")
  while [ $idle -lt 60 ]; do
    if ! p=$(popup); then
      idle=$((idle + 1))
      sleep 0.05
      continue
    fi
    idle=0
    title=$(xdotool getwindowname "$p")
    eval "$(xdotool getwindowgeometry --shell "$p")"
    width=$WIDTH
    need=$(("$("$bin/lq-xshot" textwidth "$title")" * scale))
    [ "$width" -ge "$need" ] || fail "popup '$title' is $width wide, its title $need"
    echo "$title" >>"$work/titles"
    case "$title" in
      "Parameter MAXCOL-No.") xdotool windowfocus --sync "$p" key ctrl+a type 99 && xdotool key Return ;;
      "MAXCOL-No.") xdotool windowfocus --sync "$p" key ctrl+a type 2 && xdotool key Return ;;
      "TEACH COLOR 1") echo "color 300 700 200" >&"${SIM[1]}"; key_to "$p" Return ;;
      "Parameter") xdotool windowfocus --sync "$p" key ctrl+a type "${paths[0]}" && xdotool key Return
        paths=("${paths[@]:1}") ;;
      *) key_to "$p" Return ;;
    esac
    wait_for 10 "popup '$title' closed" gone "$p" || fail "popup '$title' stays open"
  done
}
for run in "0 1 1280x800" "6 2 2560x1600"; do
  read -r lang scale screen <<<"$run"
  start_x "$screen"
  make_program "titles$lang" "$sim_port" "$lang"
  start_panel QT_SCALE_FACTOR="$scale"
  answer_question Return
  : >"$work/titles"
  # START ASSISTANT, at the top of the ASSISTANT page.
  left_click 193 112
  check_popups "$scale"
  # GET from two files that fail the checks: FILE, then F10 twice.
  left_click 43 670
  key_to "$W" F10
  check_popups "$scale" "$not_parameters"
  key_to "$W" F10
  check_popups "$scale" "$other_version"
  for t in "Parameter MAXCOL-No." "MAXCOL-No." "Parameter POWER, GAIN, INTEGRAL" "TEACH COLOR 0" \
    "TEACH COLOR 1" "ATTENTION!"; do
    grep -qxF "$t" "$work/titles" || fail "language $lang: no popup '$t' seen ($(tr '\n' '|' <"$work/titles"))"
  done
  [ "$(grep -cxF 'ATTENTION!' "$work/titles")" -ge 4 ] || fail "language $lang: the file checks did not ask"
  stop_panel
  stop_x
done

if [ "$failures" -gt 0 ]; then
  echo "$failures real-window check(s) failed"
  exit 1
fi
echo "all real-window checks passed"
