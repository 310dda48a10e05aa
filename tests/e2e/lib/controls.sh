# The program's controls by name: a click goes to the middle of a control, and what the
# helpers read from a window (the checked radio button, the status line, whether Start is
# enabled) is read where the control lies.

# Every control a test clicks or reads: its name, its window, what it is, and its box in
# the window's client area at 96 DPI (left,top width x height), as placed in
# app/unit1_layout.cpp and about/unit2.cpp. Start and Stop lie on Panel2 (at 88,240), so
# their boxes are the panel's place plus their own.
controls='
Very low traffic      | main  | radio button | 24,128 313x17
Low traffic           | main  | radio button | 24,144 321x17
Medium traffic        | main  | radio button | 24,160 321x17
High traffic          | main  | radio button | 24,176 321x17
status line           | main  | label        | 72,216 32x13
Start                 | main  | button       | 99,252 75x25
Stop                  | main  | button       | 187,252 75x25
Exit                  | main  | button       | 16,312 49x17
About                 | main  | button       | 72,312 49x17
Enable advanced mode  | main  | check box    | 136,312 145x17
Add to Autostart      | main  | button       | 32,368 89x17
Start minimized       | main  | check box    | 32,392 97x17
Check for connection and start Vesmo when connected | main | check box | 16,424 297x17
E-mail                | About | button       | 24,256 57x17
Website               | About | button       | 24,280 57x17
Close Window          | About | button       | 24,312 81x17
'

# control NAME: looks the control up in the table; sets control_window (main or About),
# control_caption (that window's caption), control_kind and control_box ("LEFT TOP WIDTH
# HEIGHT").
control() {
  local row box
  row=$(awk -F ' *[|] *' -v name="$1" '$1 == name { print $2 "|" $3 "|" $4 }' <<<"$controls")
  [[ -n $row ]] || fail "no control named '$1' in the table of controls (lib/controls.sh)"
  IFS='|' read -r control_window control_kind box <<<"$row"
  control_box=${box//[,x]/ }
  case $control_window in
  main) control_caption="Vesmo 2.0" ;;
  About) control_caption="Vesmo 2.0 About" ;;
  esac
}

# control_box NAME: prints "LEFT TOP WIDTH HEIGHT" of the control's box.
control_box() {
  control "$1"
  echo "$control_box"
}

# describe_control NAME: the control as a failure names it: the "Start" button (main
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
  [[ $caption == "$control_caption" ]] ||
    fail "$what: window $id is captioned '$caption', not '$control_caption'"
  size=$(size_of "$id")
  ((left + width <= ${size%x*} && top + height <= ${size#*x})) ||
    fail "$what: outside window $id, which is $size"
  xdotool mousemove --window "$id" $((left + width / 2)) $((top + height / 2)) click 1 ||
    fail "$what: the click did not reach window $id"
}

# The radio buttons of the traffic group, in order.
radio_buttons=("Very low traffic" "Low traffic" "Medium traffic" "High traffic")

# checked_radio ID: the name of the radio button that shows its dot ("none", or "several").
# The dot is at 7,8 in a button's box, dark on a white circle.
checked_radio() {
  local name left top red checked=none
  for name in "${radio_buttons[@]}"; do
    read -r left top _ <<<"$(control_box "$name")"
    red=$(pixel_of "$1" $((left + 7)) $((top + 8)) | cut -d, -f1)
    if ((red < 128)); then
      [[ $checked == none ]] || { echo "several"; return; }
      checked=$name
    fi
  done
  echo "$checked"
}

# expect_radio ID NAME MESSAGE: waits until the radio button NAME, alone, shows its dot.
expect_radio() {
  local id=$1 button=$2
  control "$button"
  [[ $control_kind == "radio button" ]] ||
    fail "expect_radio: $(describe_control "$button") is no radio button"
  wait_until "$patience" eval '[[ "$(checked_radio "$id")" == "$button" ]]' ||
    fail "$3 (the dot shows in: $(checked_radio "$id"))"
}

# status_line ID: a fingerprint of the pixels of the main window's status line, from its
# place over the reach of its longest text.
status_line() {
  local left top
  read -r left top _ <<<"$(control_box "status line")"
  import -window "$1" -crop "280x14+$left+$top" -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

# start_enabled ID: "yes" when "Start" shows its caption in black, "no" when it is greyed
# out.
start_enabled() {
  local left top width height dark
  read -r left top width height <<<"$(control_box Start)"
  dark=$(import -window "$1" -crop "${width}x$height+$left+$top" -depth 8 txt:- |
    awk 'NR > 1 { split($2, c, /[(),]/); if (c[2] < 40 && c[3] < 40 && c[4] < 40) n++ }
         END { print n + 0 }')
  ((dark > 0)) && echo yes || echo no
}

# wait_start_enabled ID yes|no [SECONDS]
wait_start_enabled() {
  local id=$1 wanted=$2 seconds=${3:-$patience}
  wait_until "$seconds" eval '[[ "$(start_enabled "$id")" == "$wanted" ]]' ||
    fail "$(describe_control Start): enabled is not '$wanted' after $seconds s"
}
