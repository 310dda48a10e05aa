# The Windows build under Wine: a prefix of the test's own and its server, where the setup
# program puts Vesmo in it, and setup programs of other versions.

# find_wine: sets wine and wineserver, and a Wine prefix of the test's own in $work; skips
# the test where Wine is not installed.
find_wine() {
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  [[ -x "$wine" ]] || { echo "SKIP: Wine is not installed"; exit 77; }
  wineserver=$(dirname "$(realpath "$wine")")/wineserver
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all
}

# prepare_wine: the prefix, ready before any check's clock starts, and program_runner, so
# that start_in_namespace starts $vesmo under Wine. The prefix is a copy of wine_template's:
# making a prefix takes Wine many seconds, copying one a fraction of a second.
prepare_wine() {
  local template
  template=$(wine_template)
  cp -a "$template" "$WINEPREFIX" || fail "could not copy the Wine prefix $template"
  program_runner="env WINEPREFIX=$WINEPREFIX WINEDEBUG=-all $wine"
}

# wine_template: prints the folder of a prefix made by make_wine_prefix, to be copied, not
# run in. It is made once for this Wine and this way of making it, and kept in the user's
# cache folder (${XDG_CACHE_HOME:-~/.cache}/vesmo/wine-prefix/KEY; one made otherwise, by
# another Wine, is removed a day after it was made); in the scratch folder where there is
# no cache folder. Scenarios that start together make it once: the others wait for it.
wine_template() {
  local cache_root=${XDG_CACHE_HOME:-${HOME:+$HOME/.cache}} key folder
  if [[ $cache_root != /* ]]; then
    folder=$work/template
  else
    key=$({ "$wine" --version; declare -f make_wine_prefix; } | sha256sum | cut -c1-16)
    folder=$cache_root/vesmo/wine-prefix/$key
  fi
  mkdir -p "$(dirname "$folder")" || fail "could not make $(dirname "$folder")"
  (
    flock 9
    [[ -f $folder/system.reg ]] && exit 0
    find "$(dirname "$folder")" -mindepth 1 -maxdepth 1 -type d ! -name "$(basename "$folder")" \
      -mmin +1440 -exec rm -rf {} +
    WINEPREFIX=$folder.new make_wine_prefix
    mv "$folder.new" "$folder"
  ) 9>"$folder.lock" >&2 || fail "could not make a Wine prefix in $folder"
  echo "$folder"
}

# make_wine_prefix: makes a prefix at $WINEPREFIX as the tests want it, and waits until its
# server has ended, so that the folder can be copied. Wine offers to fetch its .NET and
# HTML engines on a first start, which nothing here needs.
make_wine_prefix() {
  rm -rf "$WINEPREFIX"
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >"$work/wineboot.log" 2>&1 ||
    fail "Wine could not make its prefix: $(cat "$work/wineboot.log")"
  # Windows has "Georgia" for the banner; Wine's stand-in for it is Liberation Serif.
  "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Georgia /t REG_SZ \
    /d "Liberation Serif" /f >>"$work/wineboot.log" 2>&1
  "$wineserver" -w
}

# keep_wine_server [PREFIX...]: starts the prefix's Wine server for good (until "wineserver
# -k"), run through PREFIX if given (unshare --net: see below). Debian's wineserver begins
# to close the moment its last program ends, and a program that starts just then fails at
# once ("recvmsg: Connection reset by peer"): where Wine programs run one after another,
# one server that stays is safe. The server makes the programs' sockets, so their network
# is the server's. Its first program starts Wine's own services, which live as long as the
# server: started here, with no output, they hold none of the test's open (whatever waits
# for that output to end would wait for ever).
keep_wine_server() {
  # The server that made the prefix can take a moment to be gone; until then, -p refuses.
  for _ in $(seq 50); do
    "$@" "$wineserver" -p 2>/dev/null && break
    sleep 0.1
  done
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# end_wine: the clean-up's end of Wine's servers, the one inside the program's namespace
# too.
end_wine() {
  [[ -n "${wineserver:-}" ]] || return 0
  if [[ -n "${program_pid:-}" ]]; then
    in_namespace env WINEPREFIX="$WINEPREFIX" "$wineserver" -k 2>/dev/null || true
  fi
  "$wineserver" -k 2>/dev/null || true
}
cleanup_steps+=(end_wine)

# setup_places: where the setup program puts Vesmo for the current user of the prefix:
# sets user_dir, folder (the default install folder), shortcut (the Start-menu link) and
# entry (the uninstall entry's key).
setup_places() {
  user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
  folder="$user_dir/AppData/Local/Programs/Vesmo"
  shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vesmo.lnk"
  entry='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vesmo'
}

# windows_path PATH / unix_path PATH: PATH as the other side names it. Both fail rather
# than print nothing: an empty path on a command line quietly means another folder. Take
# the result into a variable with "|| exit 1" (set -e does not reach into a function
# called before ||), so that a failure ends the test there.
windows_path() { wine_path -w "$1"; }
unix_path() { wine_path -u "$1"; }
wine_path() {
  local converted
  converted=$("$wine" winepath "$1" "$2" | tr -d '\r') && [[ -n $converted ]] ||
    fail "winepath $1 could not convert $2"
  echo "$converted"
}

# entry_value NAME: a value of the uninstall entry, or nothing.
entry_value() {
  "$wine" reg query "$entry" /v "$1" 2>/dev/null | tr -d '\r' |
    awk -v name="$1" '$1 == name { sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print }'
}

# make_setup SETUP PROGRAM VERSION OUT: a setup program like SETUP (the build's
# vesmo-setup.exe, whose script the build leaves in resources/ beside it) for PROGRAM, but
# of another VERSION, made with makensis into OUT, as that version's setup program would be.
make_setup() {
  local script
  script="$(dirname "$1")/resources/vesmo-setup.nsi"
  [[ -f $script ]] || fail "no setup script at $script"
  command -v makensis >/dev/null || fail "makensis (NSIS) is not installed"
  makensis -V2 "-DVERSION=$3" "-DPROGRAM=$2" "-DOUTFILE=$4" "$script" >"$work/makensis.log" 2>&1 ||
    fail "could not make the $3 setup program: $(cat "$work/makensis.log")"
}
