#!/usr/bin/env bash
# The Debian package as a user meets it: lintian finds nothing to report, the menu entry
# and the AppStream description validate, and the program unpacked from it, in a folder the
# user may not write, runs as an ordinary user with a home of their own: it starts without
# a box, keeps its settings in the user's configuration folder, "Add to Autostart" writes
# the user's own entry (the machine-wide folder is an administrator's) and confirms it, and
# nothing is written beside the program.
# Usage: package_test.sh PATH-TO-DEB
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

(
  close_inherited_descriptors
  exec setsid "${as_user[@]}" env --default-signal=HUP,INT,TERM -u XDG_CONFIG_HOME \
    HOME="$home" XDG_CONFIG_DIRS="$machine" QT_QPA_PLATFORM=xcb "$program" >"$work/vesmo.log" 2>&1
) &
program_pid=$!
main=$(window_of "Vesmo 2.0")
wait_for_size "$main" 361x340

settings="$home/.config/vesmo/vesmo.ini"
wait_until "$patience" test -s "$settings" ||
  fail "no settings in the user's folder: $(find "$home" -type f)"
cmp -s "$settings" <(printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n') ||
  fail "unexpected settings file: $(od -c "$settings")"
# The main window is the only one: no error box (a box bears the program's caption too).
captioned=$(xdotool search --onlyvisible --name '^Vesmo 2\.0$' 2>/dev/null | wc -l)
((captioned == 1)) || fail "$captioned windows captioned 'Vesmo 2.0' at start-up: a box?"

# "Enable advanced mode" at 136,312, then "Add to Autostart" at 32,368.
click "$main" 150 320
wait_for_size "$main" 361x450
click "$main" 76 376
box=$(window_of "No errors")
entry="$home/.config/autostart/Vesmo 2.0.desktop"
[[ -f $entry ]] || fail "no autostart entry of the user's: $(find "$home" -type f)"
grep -qxF "Exec=$program" "$entry" || fail "the entry does not start the program: $(cat "$entry")"
complaints=$(desktop-file-validate "$entry" 2>&1) || fail "autostart entry: $complaints"
[[ -z $complaints ]] || fail "autostart entry: $complaints"
grep -q $'^AdvMode=1\r$' "$settings" || fail "the settings were not saved first"
xdotool windowfocus --sync "$box" key Return
wait_until "$patience" eval '! shown "No errors"' || fail "the box stayed open"

click "$main" 40 320  # "Exit"
expect_exit 0 "Exit"
written=$(find "$root" "$machine" -newer "$work/before")
[[ -z $written ]] || fail "written beside the program or machine-wide: $written"
chmod -R u+w "$root" "$machine"  # so that the clean-up can remove them without root
echo "package: ok"
