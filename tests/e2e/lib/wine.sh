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
# that start_in_namespace starts $vesmo under Wine. A copy of the prefix named in
# VESMO_WINE_TEMPLATE where there is one (scripts/test-windows.sh makes one per run: making
# a prefix takes Wine many seconds, copying it a fraction of one), else made here.
prepare_wine() {
  if [[ -n ${VESMO_WINE_TEMPLATE:-} ]]; then
    [[ -f $VESMO_WINE_TEMPLATE/system.reg ]] ||
      fail "VESMO_WINE_TEMPLATE names no Wine prefix: $VESMO_WINE_TEMPLATE"
    cp -a "$VESMO_WINE_TEMPLATE" "$WINEPREFIX" || fail "could not copy the Wine prefix"
  else
    make_wine_prefix
  fi
  program_runner="env WINEPREFIX=$WINEPREFIX WINEDEBUG=-all $wine"
}

# make_wine_prefix: makes a prefix at $WINEPREFIX as the tests want it, and waits until its
# server has ended, so that the folder can be copied. Wine offers to fetch its .NET and
# HTML engines on a first start, which nothing here needs.
make_wine_prefix() {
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
