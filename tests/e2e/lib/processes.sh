# Waiting, failing, and a scratch folder removed at exit with everything started for it.
#
# Every wait here waits for a condition, with a deadline long enough for a busy machine:
# starting a program or drawing a window can take seconds there. A fixed pause appears only
# where a test shows that nothing happens, and says so.

fail() { echo "FAIL: $*" >&2; exit 1; }

# The deadline, in seconds, for anything that merely has to happen (a server or a window
# coming up, a click taking effect). Checks of how soon something happens name their own.
patience=60

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails when
# it has not within SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# start_work: a scratch folder in $work, removed at exit (KEEP_WORK=1 keeps it for a look
# after a failure) with everything started for it: first the processes handed to
# end_at_exit, last first, then what the other helpers started (the program, Wine, the
# display), each part's own ending.
start_work() {
  work=$(mktemp -d)
  trap cleanup EXIT
}

# end_at_exit PID...: processes the clean-up ends (a bus, a watch, a compositor).
end_at_exit() { pids_at_exit+=("$@"); }
pids_at_exit=()

# The endings of the helpers' own processes, added by each part as it is sourced; the
# clean-up runs them last first.
cleanup_steps=()

cleanup() {
  local i pid
  for ((i = ${#pids_at_exit[@]} - 1; i >= 0; i--)); do
    kill "${pids_at_exit[i]}" 2>/dev/null || true
  done
  # Those the shell started are gone before the rest ends.
  for pid in "${pids_at_exit[@]}"; do wait "$pid" 2>/dev/null || true; done
  for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do "${cleanup_steps[i]}"; done
  [[ -n "${KEEP_WORK:-}" ]] || rm -rf "$work" || true
}
