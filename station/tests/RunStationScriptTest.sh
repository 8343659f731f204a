#!/usr/bin/env bash
# scripts/run-station as a newcomer meets it, one case per run: RunStationScriptTest.sh <case>
# <repository> <build folder>. The script must say "up" only when the station's window shows
# and its ports listen, and otherwise say what happened.
#   help           --help is answered by the script itself: no package check, no build
#   lock-held      another process holds the single-instance lock: the station ends, and the
#                  script says with which status and which lock and process
#   wrong-display  a display that cannot be reached: the GUI library's status and message
#   first-run      the first-run dialog waits for the operator: the script says so, not "up"
#   up             the window shows and both ports listen: "up", naming the listening ports (set
#                  with DVR_CONTROL_PORT and DVR_TRANSPORT_PORT) and the drive it records to
#   build-fails    a configuration or build that fails or is interrupted ends the script with
#                  its status and last lines, and nothing is started
#   fresh          a working folder with only a drives.conf: prepared by the script, with the
#                  ports given before the first start, and the station records where it says
#   port-held      another program holds a viewer port: "up" after ten seconds, the port's
#                  line saying it is held by another program
#   killed         a station killed after it was up: the script says so with its status, and its
#                  virtual display stays for a viewer still on it, ending with the last program
set -uo pipefail
case_name="$1"
top="$2"
build="$3"
script="$top/scripts/run-station"

root="$(mktemp -d "${TMPDIR:-/tmp}/run-station-test.XXXXXX")"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$root"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- the script's output:"
  cat "$root/out" 2>/dev/null
  exit 1
}
expect() { grep -qF -- "$1" "$root/out" || fail "the output does not say: $1"; }
expect_not() { ! grep -qF -- "$1" "$root/out" || fail "the output says: $1"; }

# waits up to $2 seconds for the output to say $1
wait_for() {
  local end=$((SECONDS + $2))
  until grep -qF -- "$1" "$root/out"; do
    [ $SECONDS -lt $end ] || fail "no \"$1\" within $2 s"
    sleep 0.2
  done
}

# A TCP port nothing listens on, above the ones the station ships with.
free_port() {
  local port hex
  while :; do
    port=$((20000 + RANDOM % 40000))
    hex=$(printf ':%04X' "$port")
    awk -v p="$hex" 'substr($2, length($2) - 4) == p { found = 1 } END { exit !found }' \
      /proc/net/tcp /proc/net/tcp6 2>/dev/null || { echo "$port"; return; }
  done
}

# The station's settings and files stay inside this test's folder.
work="$root/work"
export DVR_STATION_WORK="$work" DVR_BUILD_DIR="$build" DVR_NO_SETUP=1 TMPDIR="$root"
export DVR_AUDIO_SINK=none DVR_PROTECT_KEY="$root/machine.key" DVR_REGISTRY="$root/registry.ini"
export XDG_CONFIG_HOME="$root/xdg-config" LANG=C.UTF-8
unset DISPLAY LC_ALL LANGUAGE DVR_NO_MSGBOX DVR_UI_MAP
# A working folder prepared as the script prepares it, on ports of the test's own.
mkdir -p "$work"
cp -r "$build/bin/config" "$work/"
control_port=$(free_port)
transport_port=$(free_port)
sed -i "s/Control_Port=\"[0-9]*\"/Control_Port=\"$control_port\"/; s/Translate_Port=\"[0-9]*\"/Translate_Port=\"$transport_port\"/" \
  "$work/config/NetBase.xml"

# runs the script in the background, its output in $root/out
start_script() {
  "$script" "$@" >"$root/out" 2>&1 &
  script_pid=$!
  pids+=("$script_pid")
}

# asks the script to stop (as Ctrl+C does) and waits up to 120 s for its status
stop_script() {
  kill -TERM "$script_pid"
  local end=$((SECONDS + 120))
  while kill -0 "$script_pid" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "the script did not end within 120 s of the stop request"
    sleep 0.2
  done
  wait "$script_pid"
}

# The display the script says the station runs on.
shown_display() { grep -o 'DISPLAY=:[0-9]*' "$root/out" | head -n 1 | cut -d= -f2; }

# Whether the display answers within the seconds given.
wait_for_display() {
  local end=$((SECONDS + $1))
  until xdpyinfo >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# Whether the display stops answering within 30 s.
display_ends() {
  local end=$((SECONDS + 30))
  while xdpyinfo -display "$1" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# A case whose programs are not installed cannot run here: it says which and ends with 77, which
# ctest shows as skipped.
needs() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null 2>&1 ||
      { echo "SKIPPED: $program is not installed (scripts/install-deps installs it)"; exit 77; }
  done
}
case "$case_name" in
  lock-held | first-run) needs Xvfb ;;
  up) needs Xvfb xdpyinfo ;;
  killed) needs Xvfb xdpyinfo xdotool ;;
esac

case "$case_name" in
  help)
    unset DVR_NO_SETUP
    "$script" --help >"$root/out" 2>&1 || fail "--help ended with status $?"
    expect "Usage: scripts/run-station"
    expect "DVR_STATION_WORK"
    expect "--work-folder=DIR"
    expect_not "checking the Debian packages"
    expect_not "building"
    expect_not "the station is up"
    [ ! -e "$work/QELT" ] || fail "--help prepared the working folder"
    ;;
  lock-held)
    lock="$root/dvr.VORIM20081022.lock"
    # flock holds the lock while its child sleeps; ending the child ends flock.
    flock "$lock" sleep 600 </dev/null >/dev/null 2>&1 &
    holder=$!
    sleeper=
    until [ -n "$sleeper" ]; do
      sleeper=$(cat "/proc/$holder/task/$holder/children" 2>/dev/null)
      kill -0 "$holder" 2>/dev/null || fail "flock could not take $lock"
      sleep 0.1
    done
    pids+=($sleeper "$holder")
    timeout 240 "$script" >"$root/out" 2>&1
    status=$?
    [ "$status" -eq 1 ] || fail "the script ended with status $status, not the station's 1"
    expect "the station ended with status 1 before its window was up"
    expect "process $holder (flock) holds the single-instance lock $lock"
    expect "Process already exists!"
    expect_not "the station is up"
    ;;
  wrong-display)
    DISPLAY=:65000 timeout 240 "$script" >"$root/out" 2>&1
    status=$?
    [ "$status" -eq 255 ] || fail "the script ended with status $status, not the station's 255"
    expect "the station ended with status 255 before its window was up"
    expect "Unable to initialize GTK+"
    expect_not "the station is up"
    ;;
  first-run)
    exec {fd}<> <(:)
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    pids+=($!)
    read -r -t 60 number <&"$fd" || fail "the test's display did not start"
    export DISPLAY=":$number"
    sed -i 's/ShowInitSet="0"/ShowInitSet="1"/' "$work/config/SysBase.xml"
    start_script
    wait_for "the station waits for its first-run dialog" 240
    # The dialog stays up: still no window, so still not up.
    sleep 3
    expect_not "the station is up"
    stop_script
    status=$?
    [ "$status" -eq 0 ] || fail "the stop during the first-run dialog ended with status $status"
    expect "the station ended with status 0 before its window was up"
    expect_not "the station is up"
    ;;
  up)
    # The ports come from the script's settings, the drive from DVR_DRIVES.
    control_port=$(free_port)
    transport_port=$(free_port)
    mkdir -p "$root/elsewhere"
    DVR_CONTROL_PORT=$control_port DVR_TRANSPORT_PORT=$transport_port DVR_DRIVES="C=$root/elsewhere" start_script
    wait_for "the station is up" 240
    expect "control port $control_port listening"
    expect "transport port $transport_port listening"
    expect "C: $root/elsewhere/DVR_FILES/<day>/"
    expect_not "$work/drives/C/DVR_FILES"
    display=$(shown_display)
    stop_script
    status=$?
    [ "$status" -eq 0 ] || fail "the orderly stop ended with status $status"
    expect_not "the station ended"
    expect "the station stopped in order"
    # Nothing else was on the script's display: it is gone with the station.
    display_ends "$display" || fail "the virtual display $display outlived the station with nothing on it"
    expect_not "stays for the programs still on it"
    ;;
  fresh)
    # A working folder with only its drives.conf: the script prepares the rest, writes the given
    # ports into its settings before this first start, and the station records where drives.conf
    # says, which the summary names.
    rm -rf "$work"
    mkdir -p "$work" "$root/conf-drive"
    echo "C=$root/conf-drive" >"$work/drives.conf"
    control_port=$(free_port)
    transport_port=$(free_port)
    unset DVR_DRIVES
    DVR_CONTROL_PORT=$control_port DVR_TRANSPORT_PORT=$transport_port start_script
    wait_for "the station is up" 240
    expect "preparing the working folder $work"
    expect "control port $control_port listening"
    expect "transport port $transport_port listening"
    expect "C: $root/conf-drive/DVR_FILES/<day>/"
    grep -q "Control_Port=\"$control_port\"" "$work/config/NetBase.xml" &&
      grep -q "Translate_Port=\"$transport_port\"" "$work/config/NetBase.xml" ||
      fail "the ports are not in $work/config/NetBase.xml"
    end=$((SECONDS + 120))
    until find "$root/conf-drive/DVR_FILES" -name '*.avi' 2>/dev/null | grep -q .; do
      [ $SECONDS -lt $end ] || fail "nothing recorded into $root/conf-drive"
      sleep 0.2
    done
    [ ! -e "$work/drives/C/DVR_FILES" ] || fail "the station recorded into $work/drives/C"
    stop_script
    status=$?
    [ "$status" -eq 0 ] || fail "the orderly stop ended with status $status"
    expect "the station stopped in order"
    ;;
  port-held)
    # Another program listens on the transport port on every interface (perl is part of every
    # Debian system): the station records all the same and keeps trying, so after ten seconds the
    # script says "up" and names the held port.
    perl -MIO::Socket::INET -e 'my $socket = IO::Socket::INET->new(LocalAddr => "0.0.0.0", LocalPort => $ARGV[0],
      Listen => 1, ReuseAddr => 1) or die "listen: $!\n"; sleep 600' "$transport_port" &
    holder=$!
    pids+=("$holder")
    end=$((SECONDS + 30))
    until awk -v p="$(printf ':%04X' "$transport_port")" '$4 == "0A" && substr($2, length($2) - 4) == p { found = 1 }
        END { exit !found }' /proc/net/tcp; do
      kill -0 "$holder" 2>/dev/null && [ $SECONDS -lt $end ] || fail "the holder does not listen on $transport_port"
      sleep 0.1
    done
    start_script
    wait_for "the station is up" 240
    expect "transport port $transport_port HELD BY ANOTHER PROGRAM"
    expect "control port $control_port listening"
    stop_script
    status=$?
    [ "$status" -eq 0 ] || fail "the orderly stop ended with status $status"
    expect "the station stopped in order"
    ;;
  killed)
    start_script
    wait_for "the station is up" 240
    display=$(shown_display)
    station=$(grep -o 'the station is up (process [0-9]*' "$root/out" | grep -o '[0-9]*$')
    [ -n "$display" ] && [ -n "$station" ] || fail "no display or station process in: $(cat "$root/out")"
    # A program that stays on the display, as a viewer does: it waits for a window nobody makes.
    DISPLAY="$display" xdotool search --sync --name "no window is called this $$" >/dev/null 2>&1 &
    pids+=($!)
    viewer=$!
    DISPLAY="$display" wait_for_display 30 || fail "the display $display never answered"
    kill -KILL "$station"
    end=$((SECONDS + 60))
    while kill -0 "$script_pid" 2>/dev/null; do
      [ $SECONDS -lt $end ] || fail "the script did not end within 60 s of the station's death"
      sleep 0.2
    done
    wait "$script_pid"
    status=$?
    [ "$status" -eq 137 ] || fail "the script ended with status $status, not the killed station's 137"
    expect "the station ended with status 137 after it was up"
    expect "the virtual display $display stays for the programs still on it"
    kill -0 "$viewer" 2>/dev/null || fail "the program on the display ended with the station"
    xdpyinfo -display "$display" >/dev/null 2>&1 || fail "the display $display went with the station"
    kill -TERM "$viewer"
    display_ends "$display" || fail "the virtual display $display outlived its last program"
    ;;
  build-fails)
    # A repository of the script alone, whose package check passes and whose build is a stand-in:
    # the script must stop at the failing step with its status, never start the old program.
    repo="$root/repo"
    mkdir -p "$repo/scripts" "$root/fake-build/bin"
    cp "$script" "$repo/scripts/run-station"
    printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/install-deps"
    chmod +x "$repo/scripts/install-deps"
    # A station from an older build, which must not be started.
    printf '#!/bin/sh\necho OLD STATION STARTED\n' >"$root/fake-build/bin/station"
    chmod +x "$root/fake-build/bin/station"
    unset DVR_NO_SETUP
    export DVR_BUILD_DIR="$root/fake-build"
    # <name> <expected status> <expected line> <build.ninja's command, or "" for a failing configuration>
    while IFS='|' read -r name want_status want_line command; do
      rm -f "$root/fake-build/build.ninja"
      if [ -n "$command" ]; then
        printf 'rule run\n  command = %s\nbuild station_run: run\n' "$command" >"$root/fake-build/build.ninja"
        rm -f "$repo/CMakeLists.txt"
      else
        printf 'cmake_minimum_required(VERSION 3.16)\nproject(p NONE)\nmessage(FATAL_ERROR "configuration broken here")\n' \
          >"$repo/CMakeLists.txt"
      fi
      timeout 120 "$repo/scripts/run-station" >"$root/out" 2>&1
      status=$?
      [ "$status" -eq "$want_status" ] || fail "$name: the script ended with status $status, not $want_status"
      expect "$want_line"
      expect_not "OLD STATION STARTED"
      expect_not "preparing the working folder"
      expect_not "the station is up"
    done <<'CASES'
configure|1|the configuration failed with status 1; its last lines:|
configure-message|1|configuration broken here|
build|1|the build failed with status 1; its last lines:|echo compiling; echo 'error: broken.cpp:1'; exit 3
build-message|1|error: broken.cpp:1|echo compiling; echo 'error: broken.cpp:1'; exit 3
interrupted|2|the build failed with status 2|kill -INT $$PPID; sleep 5
CASES
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "PASS: $case_name"
