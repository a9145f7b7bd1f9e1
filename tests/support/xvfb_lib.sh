# Shared by the tests that need an X server: a temporary folder, processes that are
# ended on exit, and an Xvfb on a free display number. Source it; needs bash.

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# wait_for <tenths of a second> <command...>
wait_for() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

# A display number that nobody uses; a parallel run that takes it first makes this
# Xvfb fail, and the next number is tried.
start_xvfb() {
  local n
  command -v Xvfb >/dev/null || { echo "missing Xvfb"; return 1; }
  for n in $(seq $((100 + RANDOM % 300)) 499) $(seq 100 499); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -noreset -nolisten tcp -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
    local pid=$!
    if wait_for 50 test -S "/tmp/.X11-unix/X$n" && kill -0 "$pid" 2>/dev/null &&
       [[ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" == "$pid" ]]; then
      pids+=("$pid")
      export DISPLAY=":$n"
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  return 1
}

# Starts Xvfb (keeping its keymap between clients) with Ctrl+Alt+F1..F12 freed from
# terminal switching, as the program's users need it.
start_desktop() {
  start_xvfb || fail "no free display for Xvfb"
  setxkbmap -option srvrkeys:none
}
