# The program's controls by name: where they lie, as the model places them (the layout
# dump built with the tests), and their state, asked of the program itself. A click goes
# to the middle of a control.

# read_controls: the table of controls, printed by the program in $VESMO_LAYOUT_DUMP (the
# Windows build's under Wine), into $work/controls. One line a control, split by tabs: its
# name (the caption up to the first run of spaces), its name in the model, its window's
# caption, its kind, its box in the window's client area at 96 DPI ("LEFT TOP WIDTH
# HEIGHT") and its whole caption.
read_controls() {
  local dump=${VESMO_LAYOUT_DUMP:-}
  [[ -x $dump ]] || fail "no layout dump: set VESMO_LAYOUT_DUMP to the built vesmo_layout_dump"
  if [[ $dump == *.exe ]]; then
    "$wine" "$dump" </dev/null | tr -d '\r' >"$work/controls"
    "$wineserver" -w  # gone before a program starts in a network of its own
  else
    "$dump" >"$work/controls"
  fi
  [[ -s $work/controls ]] || fail "the layout dump printed nothing"
}

# control NAME: looks the control up by its name, or its name in the model (the status
# line is "Label3"); sets control_window (its window's caption), control_kind,
# control_box ("LEFT TOP WIDTH HEIGHT") and control_caption.
control() {
  [[ -s $work/controls ]] || fail "no table of controls: begin_scenario or read_controls first"
  local rows
  rows=$(awk -F '\t' -v name="$1" '$1 == name || $2 == name' "$work/controls")
  [[ -n $rows ]] || fail "the model has no control named '$1'"
  [[ $rows != *$'\n'* ]] || fail "the model has several controls named '$1'"
  IFS=$'\t' read -r _ _ control_window control_kind control_box control_caption <<<"$rows"
}

# control_box NAME: prints "LEFT TOP WIDTH HEIGHT" of the control's box.
control_box() {
  control "$1"
  echo "$control_box"
}

# describe_control NAME: the control as a failure names it: the "Start" button (Vesmo 2.0
# window, 99,252 75x25).
describe_control() {
  control "$1"
  local left top width height
  read -r left top width height <<<"$control_box"
  echo "the \"$1\" $control_kind ($control_window window, $left,$top ${width}x$height)"
}

# click_control ID NAME: a left click in the middle of the control, in the window ID, which
# must be the control's window and show the whole control.
click_control() {
  local id=$1 name=$2 what caption size left top width height
  control "$name"
  read -r left top width height <<<"$control_box"
  what=$(describe_control "$name")
  caption=$(xdotool getwindowname "$id" 2>/dev/null) || fail "$what: there is no window $id"
  [[ $caption == "$control_window" ]] ||
    fail "$what: window $id is captioned '$caption', not '$control_window'"
  size=$(size_of "$id")
  ((left + width <= ${size%x*} && top + height <= ${size#*x})) ||
    fail "$what: outside window $id, which is $size"
  xdotool mousemove --window "$id" $((left + width / 2)) $((top + height / 2)) click 1 ||
    fail "$what: the click did not reach window $id"
}

# --- State, asked of the program by name ---
#
# A reader that lives as long as the scenario answers on $work/state.out each question put
# on $work/state.in: on Linux over the accessibility bus (control_state.py; the scenario
# begins with the part "a11y"), for the Windows build of the system's windows
# (vesmo_control_state.exe, beside the layout dump). It starts at the first question, when
# the program runs: under Wine it must join the program's own Wine server.

start_state_reader() {
  local reader
  if [[ ${VESMO_LAYOUT_DUMP:-} == *.exe ]]; then
    reader=("$wine" "$(dirname "$VESMO_LAYOUT_DUMP")/vesmo_control_state.exe")
  else
    [[ -n ${AT_SPI_READY:-} ]] || fail "no accessibility bus: begin the scenario with a11y"
    reader=(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../control_state.py")
  fi
  mkfifo "$work/state.in" "$work/state.out"
  # Both ends opened for reading and writing: neither side waits for the other to open.
  setsid "${reader[@]}" <>"$work/state.in" 1<>"$work/state.out" 2>>"$work/state.log" &
  echo $! >"$work/state.pid"
}

end_state_reader() {
  [[ -s $work/state.pid ]] && kill "$(cat "$work/state.pid")" 2>/dev/null || true
}
cleanup_steps+=(end_state_reader)

# state_of NAME: "CHECKED ENABLED" (yes or no each) of the control, and its text (empty
# while it is hidden) after a tab. A control whose caption changes (the status line) is
# found at its place.
state_of() {
  [[ -p $work/state.in ]] || start_state_reader
  control "$1"
  printf '%s\t%s\t%s\n' "$control_window" "$control_caption" "$control_box" >"$work/state.in"
  local reply
  IFS= read -r -t "$patience" reply <"$work/state.out" ||
    fail "no answer about $(describe_control "$1"): $(cat "$work/state.log")"
  [[ $reply != missing* ]] ||
    fail "the program shows no $(describe_control "$1"): ${reply#missing}"
  printf '%s\n' "$reply"
}

# checked NAME / enabled NAME: "yes" or "no".
checked() { local state; state=$(state_of "$1"); echo "${state%% *}"; }
enabled() { local state; state=$(state_of "$1"); state=${state#* }; echo "${state%%$'\t'*}"; }

# The radio buttons of the traffic group, in the model's order.
radio_buttons() { awk -F '\t' '$4 == "radio button" { print $1 }' "$work/controls"; }

# checked_radio: the name of the checked radio button ("none", or "several").
checked_radio() {
  local name checked=none
  while IFS= read -r name; do
    if [[ $(checked "$name") == yes ]]; then
      [[ $checked == none ]] || { echo "several"; return; }
      checked=$name
    fi
  done < <(radio_buttons)
  echo "$checked"
}

# expect_radio NAME MESSAGE: waits until the radio button NAME, alone, is checked.
expect_radio() {
  local button=$1
  control "$button"
  [[ $control_kind == "radio button" ]] ||
    fail "expect_radio: $(describe_control "$button") is no radio button"
  wait_until "$patience" eval '[[ "$(checked_radio)" == "$button" ]]' ||
    fail "$2 (checked: $(checked_radio))"
}

# status_line: the status line's text, empty while it is hidden.
status_line() { local state; state=$(state_of Label3); echo "${state#*$'\t'}"; }

# start_enabled: "yes" when "Start" takes input, "no" when it is disabled.
start_enabled() { enabled Start; }

# wait_start_enabled yes|no [SECONDS]
wait_start_enabled() {
  local wanted=$1 seconds=${2:-$patience}
  wait_until "$seconds" eval '[[ "$(start_enabled)" == "$wanted" ]]' ||
    fail "$(describe_control Start): enabled is not '$wanted' after $seconds s"
}

# start_by_keyboard ID: "High traffic" and Start from the keyboard alone (the arrows stay in
# the radio group, Tab goes on to Start and Space presses it); then the exact request comes
# in and its connection is kept open.
start_by_keyboard() {
  keys "$1" Down Down
  expect_radio "High traffic" "Down Down did not check \"High traffic\""
  keys "$1" Tab space
  wait_until "$patience" test -s "$work/server/request-1" || fail "Start sent no request"
  expect_request 1
  sleep 0.5  # the connection stays open: nothing closes it meanwhile
  if grep -q '^close 1$' "$work/server/events"; then fail "the connection was not kept open"; fi
}
