# Sourced by the window tests: bounded waits and a private X server.
# Needs $work (a scratch folder) and a fail function.

# wait_for SECONDS COMMAND...: tries COMMAND every 50 ms until it succeeds or
# the time is up.
wait_for() {
  local end=$(( $(date +%s%N) + $1 * 1000000000 ))
  shift
  until "$@"; do
    [ "$(date +%s%N)" -ge "$end" ] && return 1
    sleep 0.05
  done
}

# start_xvfb WxH: an Xvfb screen of that size on a free display, which
# becomes DISPLAY; its process id is $xvfb_pid, its errors $work/xvfb.err.
start_xvfb() {
  exec 3> "$work/display"
  # -noreset: the server would otherwise reset whenever its last client
  # leaves, and a window opened just then would find no display.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 2> "$work/xvfb.err" &
  xvfb_pid=$!
  exec 3>&-
  wait_for 20 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}
