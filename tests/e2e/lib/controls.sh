# What the main window shows at its controls' places: the checked radio button, the
# status line, whether Start is enabled.

# checked_radio ID: which of the main window's four radio buttons shows its dot (1 to 4,
# 0 for none). The buttons sit at 24,128 one under the other, 16 pixels apart; the dot
# is at 7,8 in each, dark on a white circle.
checked_radio() {
  local checked=0
  for i in 1 2 3 4; do
    local red
    red=$(pixel_of "$1" 31 $((128 + 16 * (i - 1) + 8)) | cut -d, -f1)
    if ((red < 128)); then ((checked == 0)) || { echo "several"; return; }; checked=$i; fi
  done
  echo "$checked"
}

# expect_radio ID N MESSAGE: waits until radio button N, alone, shows its dot.
expect_radio() {
  local id=$1 button=$2
  wait_until "$patience" eval '[[ "$(checked_radio "$id")" == "$button" ]]' ||
    fail "$3 (the dot shows at $(checked_radio "$id"))"
}

# status_line ID: a fingerprint of the pixels of the main window's status line (72,216).
status_line() {
  import -window "$1" -crop "280x14+72+216" -depth 8 rgb:- | md5sum | cut -d' ' -f1
}

# start_enabled ID: "yes" when "Start" (Panel2 at 88,240, the button at 11,12 in it,
# 75 x 25) shows its caption in black, "no" when it is greyed out.
start_enabled() {
  local dark
  dark=$(import -window "$1" -crop "75x25+99+252" -depth 8 txt:- |
    awk 'NR > 1 { split($2, c, /[(),]/); if (c[2] < 40 && c[3] < 40 && c[4] < 40) n++ }
         END { print n + 0 }')
  ((dark > 0)) && echo yes || echo no
}

# wait_start_enabled ID yes|no [SECONDS]
wait_start_enabled() {
  local id=$1 wanted=$2 seconds=${3:-$patience}
  wait_until "$seconds" eval '[[ "$(start_enabled "$id")" == "$wanted" ]]' ||
    fail "Start enabled is not '$wanted' after $seconds s"
}
