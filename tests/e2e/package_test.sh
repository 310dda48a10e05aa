#!/usr/bin/env bash
# The Debian package as a user meets it: lintian finds nothing to report, the menu entry
# and the AppStream description validate, and the program unpacked from it, in a folder the
# user may not write, runs as an ordinary user with a home of their own: it starts without
# a box, keeps its settings in the user's configuration folder, "Add to Autostart" shows
# the error where the machine-wide folder is an administrator's and writes no entry
# anywhere, and nothing is written beside the program. Run by root first (as with sudo),
# it keeps root's settings in root's own folder, and with the user's home kept (sudo -E)
# it writes nothing in the user's folder; a link that another account planted in the
# user's settings folder, which a careless ACL entry opened to it, is never followed. The
# manual page names the places the README names.
# Usage: VESMO_LAYOUT_DUMP=PATH-TO-vesmo_layout_dump package_test.sh PATH-TO-DEB
set -euo pipefail
source "$(dirname "$0")/lib.sh"
scenario_arguments deb -- "$@"
begin_scenario display tray

# Who checks the package and runs the program: an ordinary user (nobody, when the test
# runs as root, as lintian wants too).
as_user=()
if ((EUID == 0)); then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
chmod a+rx "$work"
cp "$deb" "$work/"
chmod a+r "$work/$(basename "$deb")"

# What the package's checkers say.
complaints=$(cd "$work" && "${as_user[@]}" env HOME="$work" lintian --fail-on error,warning \
  "$work/$(basename "$deb")" 2>&1) ||
  fail "lintian: $complaints"
[[ -z $complaints ]] || fail "lintian: $complaints"
# Plain GNOME shows no notification area without its AppIndicator extension.
[[ "$(dpkg-deb -f "$deb" Suggests)" == *gnome-shell-extension-appindicator* ]] ||
  fail "the package does not suggest the AppIndicator extension"
root="$work/root"
dpkg-deb -x "$deb" "$root"
entries=("$root"/usr/share/applications/*.desktop)
((${#entries[@]} == 1)) || fail "not one menu entry: ${entries[*]}"
complaints=$(desktop-file-validate "${entries[0]}" 2>&1) || fail "menu entry: $complaints"
[[ -z $complaints ]] || fail "menu entry: $complaints"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
  fail "metainfo: $(cat "$work/appstream.log")"
icon=$(sed -n 's/^Icon=//p' "${entries[0]}")
[[ -n $(find "$root/usr/share/icons/hicolor" -name "$icon.png") ]] ||
  fail "no hicolor icon named '$icon'"

# The manual page says where the files lie and who may write them as the README does: the
# places both name, and none of the places Vesmo no longer uses.
flat() { sed -e 's/^\.[A-Z]* //' -e 's/\\-/-/g' -e 's/\\(.\|\\f.//g' | tr -s ' \n' '  '; }
manual=$(gzip -dc "$root/usr/share/man/man1/vesmo.1.gz" | flat)
readme=$(flat <"$(dirname "$0")/../../README.md")
for fact in '~/.config/vesmo/vesmo.ini' 'XDG_CONFIG_HOME' 'XDG_CONFIG_DIRS' '/etc/xdg/autostart' \
  'symbolic link' 'ACL'; do
  [[ $manual == *"$fact"* ]] || fail "the manual page does not name $fact"
  [[ $readme == *"$fact"* ]] || fail "the README does not name $fact"
done
for gone in 'folder of the executable' 'XDG_CONFIG_HOME/autostart' 'lets one be made there'; do
  [[ $manual != *"$gone"* ]] || fail "the manual page still says '$gone'"
done

# An ordinary user: nobody, when the test runs as root; a home of their own, and a
# machine-wide configuration folder they may not write. The program's tree is read-only
# to them as an installed one is.
home="$work/home"
machine="$work/etc-xdg"
mkdir -p "$home" "$machine/autostart"
((EUID != 0)) || chown 65534:65534 "$home"
chmod -R a-w "$root" "$machine"
program="$root/usr/bin/vesmo"
touch "$work/before"

# run_installed HOME [COMMAND-PREFIX...]: starts the installed program with that home, as
# the prefix runs it (as the ordinary user, say); sets program_pid.
run_installed() {
  local run_home=$1
  shift
  (
    close_inherited_descriptors
    exec setsid "$@" env --default-signal=HUP,INT,TERM -u XDG_CONFIG_HOME HOME="$run_home" \
      XDG_CONFIG_DIRS="$machine" QT_QPA_PLATFORM=xcb "$program" >"$work/vesmo.log" 2>&1
  ) &
  program_pid=$!
}

# error_boxes: the windows that bear the program's caption but not one of the main
# window's client sizes (361 x 340, 361 x 450 in advanced mode, and the designed 361 x 464
# where the settings could not be loaded): its error boxes.
error_boxes() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Vesmo 2\.0$' 2>/dev/null); do
    case "$(size_of "$id")" in 361x340 | 361x450 | 361x464) ;; *) echo "$id" ;; esac
  done
}

# answer_error_box WHAT: an error box is shown; Enter closes it.
answer_error_box() {
  local box=""
  wait_until "$patience" eval 'box=$(error_boxes | head -n 1); [[ -n $box ]]' ||
    fail "no error box: $1"
  xdotool windowfocus --sync "$box" key Return
  wait_until "$patience" eval '[[ -z $(error_boxes) ]]' || fail "the box stayed open: $1"
}

if ((EUID == 0)); then
  # Root, as sudo starts it, with a home of root's own: root's settings go there.
  root_home="$work/root-home"
  mkdir -m 700 "$root_home"
  run_installed "$root_home"
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x340
  wait_until "$patience" test -s "$root_home/.config/vesmo/vesmo.ini" ||
    fail "root's settings are not in root's folder: $(find "$root_home" "$root" -name '*.ini')"
  click_control "$main" Exit
  expect_exit 0 "Exit, as root"

  # Root with the user's home kept (sudo -E): the folder is not root's, so nothing is
  # written there, and the error box says so.
  run_installed "$home"
  answer_error_box "root in the user's folder"
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x464  # nothing loaded
  [[ ! -e "$home/.config/vesmo/vesmo.ini" ]] || fail "root wrote into the user's folder"
  click_control "$main" Exit  # the last save fails too, and says so
  answer_error_box "Exit, as root in the user's folder"
  expect_exit 0 "Exit, as root in the user's folder"
  ((EUID != 0)) || chown -R 65534:65534 "$home"  # what root made there is the user's
fi

run_installed "$home" "${as_user[@]}"
main=$(window_of "Vesmo 2.0")
wait_for_size "$main" 361x340

settings="$home/.config/vesmo/vesmo.ini"
wait_until "$patience" test -s "$settings" ||
  fail "no settings in the user's folder: $(find "$home" -type f)"
cmp -s "$settings" <(printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n') ||
  fail "unexpected settings file: $(od -c "$settings")"
# The main window is the only one: no error box (a box bears the program's caption too).
[[ -z $(error_boxes) ]] || fail "an error box at start-up"

# "Enable advanced mode", then "Add to Autostart": the settings are saved, then the
# machine-wide folder refuses, and the error box shows.
click_control "$main" "Enable advanced mode"
wait_for_size "$main" 361x450
click_control "$main" "Add to Autostart"
answer_error_box "Add to Autostart in a machine-wide folder the user may not write"
shown "No errors" && fail "the confirmation was shown"
entries=$(find "$machine" "$home" -name '*.desktop')
[[ -z $entries ]] || fail "an autostart entry was written: $entries"
grep -q $'^AdvMode=1\r$' "$settings" || fail "the settings were not saved first"

click_control "$main" Exit
expect_exit 0 "Exit"

if ((EUID == 0)); then
  # A careless ACL entry lets another account write in the user's settings folder, and
  # that account puts a link to the user's notes in the settings file's place: the link
  # is not followed, the notes stay as they are, and every save says it cannot write.
  notes="$home/notes.txt"
  printf 'my own notes\n' >"$notes"
  chown 65534:65534 "$notes"
  chmod 600 "$notes"
  cp -p "$notes" "$work/notes.before"
  setfacl -m u:65533:rwx "$home/.config/vesmo"
  rm "$settings"
  ln -s "$notes" "$settings"
  chown -h 65533:65533 "$settings"
  run_installed "$home" "${as_user[@]}"
  answer_error_box "another account's link in a settings folder an ACL opened to it"
  main=$(window_of "Vesmo 2.0")
  wait_for_size "$main" 361x464 # nothing loaded
  click_control "$main" Exit
  answer_error_box "Exit, with another account's link in the settings folder"
  expect_exit 0 "Exit, with another account's link in the settings folder"
  cmp -s "$notes" "$work/notes.before" || fail "the user's notes were written: $(cat "$notes")"
  [[ -L $settings ]] || fail "the planted link was replaced"
fi

written=$(find "$root" "$machine" -newer "$work/before")
[[ -z $written ]] || fail "written beside the program or machine-wide: $written"
chmod -R u+w "$root" "$machine"  # so that the clean-up can remove them without root
echo "package: ok"
