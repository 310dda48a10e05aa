# What every end-to-end scenario sources: the helpers in lib/, one file for each job
# (processes.sh: waiting, failing, the scratch folder and its clean-up; display.sh: the
# private X display or desktop session; program.sh: the program, its windows and its settings file;
# controls.sh: its controls by name; network.sh: the private network and the traffic
# server; wine.sh: the Windows build under Wine), and the start of every scenario.
# bench/x_display.sh and scripts/test-windows.sh source the parts they need.

for e2e_part in processes display program controls network wine; do
  source "$(dirname "${BASH_SOURCE[0]}")/lib/$e2e_part.sh"
done
unset e2e_part

# scenario_arguments NAME... -- ARGUMENT...: the script's arguments, in order, as absolute
# paths in the variables NAME (vesmo, server, resources, ...); the script's own "Usage:"
# line when one is missing.
scenario_arguments() {
  local names=()
  while [[ $1 != -- ]]; do names+=("$1"); shift; done
  shift
  if (($# < ${#names[@]})); then
    echo "$(grep -m 1 '^# Usage:' "$0" | cut -c3-)" >&2
    exit 2
  fi
  local name
  for name in "${names[@]}"; do
    printf -v "$name" '%s' "$(realpath "$1")"
    shift
  done
}

# begin_scenario PART...: a scratch folder in $work, removed with everything the scenario
# starts when the shell (a case's subshell) ends, and then the parts asked for, in the
# order given: namespace (skips the test where no private network can be made), wine
# (skips without Wine; its prefix is made last), display (Xvfb), wm (openbox), tray
# (trayer), a11y (a session and accessibility bus, over which the controls' state is read
# on Linux). Then the table of controls (read_controls).
begin_scenario() {
  start_work
  local part under_wine=""
  for part; do
    case $part in
    namespace) need_namespace ;;
    wine) find_wine; under_wine=yes ;;
    display) start_display ;;
    wm) start_wm ;;
    tray) start_tray ;;
    a11y) start_accessibility_bus ;;
    *) fail "begin_scenario: unknown part $part" ;;
    esac
  done
  [[ -z $under_wine ]] || prepare_wine
  read_controls
}

# run_cases FUNCTION CASE...: FUNCTION once for each case, with the case's words as its
# arguments, each in a subshell of its own (a scenario of its own); all of them, also
# after one failed. Ends the script with 1 when one failed, 77 when they were skipped.
run_cases() {
  local function=$1 case status failed=0
  shift
  for case; do
    set +e
    (set -e; "$function" $case)
    status=$?
    set -e
    if ((status == 77)); then
      ((failed != 0)) || failed=77
    elif ((status != 0)); then
      echo "FAILED: $case" >&2
      failed=1
    fi
  done
  exit "$failed"
}
