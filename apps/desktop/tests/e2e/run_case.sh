#!/usr/bin/env bash
# One whole-program test case: starts the real program on its own X server (Xvfb) and its own
# session bus (dbus-run-session) with a fake StatusNotifierWatcher, in a fresh home folder, and
# checks what a user would see: the tray item and its menu read over D-Bus, the window through
# xdotool. Every wait polls with a deadline; every process started here is stopped on exit.
#
# Usage: run_case.sh <case> <quorvex> <fake_watcher> <x_probe> <artifacts folder> <page_probe>
set -euo pipefail
case_name=$1 quorvex=$2 watcher=$3 probe=$4 artifacts=$5 page_probe=$6
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "FAIL [$case_name]: $*" >&2; exit 1; }

# wait_for <seconds> <command...>: runs the command until it succeeds or the time is up.
wait_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# ---- outer part: X server, folders, bus --------------------------------------------------------

if [[ -z ${QUORVEX_E2E_INNER:-} ]]; then
  tmp=$(mktemp -d /tmp/quorvex-e2e.XXXXXX)
  xvfb_pid=
  cleanup() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$tmp/displayfd" > "$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 20 test -s "$tmp/displayfd" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  display=$(head -n 1 "$tmp/displayfd")
  mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime" "$artifacts"
  chmod 700 "$tmp/runtime"
  export DISPLAY=":$display" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
    XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11 \
    QUORVEX_E2E_INNER=1 QUORVEX_E2E_TMP="$tmp"
  case $case_name in
    no_session_bus)
      # An address that leads nowhere: no bus, and no automatic start of one either.
      DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" bash "$0" "$@"
      ;;
    setup_failure)
      dbus-run-session --config-file="$here/deny-tray-bus.conf" -- bash "$0" "$@"
      ;;
    *)
      dbus-run-session -- bash "$0" "$@"
      ;;
  esac
  exit $?
fi

# ---- inner part: on the bus ---------------------------------------------------------------------

tmp=$QUORVEX_E2E_TMP
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do
    # Each program was started as the leader of its own group, with its web processes in it.
    kill -TERM -- "-$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT

start_watcher() {
  setsid "$watcher" > "$tmp/watcher.out" 2> "$tmp/watcher.err" &
  pids+=($!)
  wait_for 10 grep -qx ready "$tmp/watcher.out" || fail "the fake watcher did not start: $(cat "$tmp/watcher.err")"
}

# start_quorvex <name>: starts the program; its pid lands in $quorvex_pid, its output in $tmp/<name>.*
start_quorvex() {
  setsid "$quorvex" > "$tmp/$1.out" 2> "$tmp/$1.err" &
  quorvex_pid=$!
  pids+=("$quorvex_pid")
}

alive() { kill -0 "$1" 2>/dev/null; }

# await_exit <pid> <seconds>: waits for the process to end; its exit code lands in $exit_code.
await_exit() {
  wait_for "$2" bash -c "! kill -0 $1 2>/dev/null" || fail "process $1 did not end within $2 s"
  exit_code=0
  wait "$1" || exit_code=$?
}

tray_service() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
    grep -oE "org\.kde\.StatusNotifierItem-[0-9]+-[0-9]+" | tail -n 1
}
tray_registered() { [[ -n $(tray_service) ]]; }
wait_for_tray() { wait_for 30 tray_registered || fail "no tray item registered; stderr: $(cat "$tmp"/*.err)"; service=$(tray_service); }

tray_property() {
  gdbus call --session --dest "$service" --object-path /StatusNotifierItem \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}
tray_call() {  # tray_call <method> <args...>
  gdbus call --session --dest "$service" --object-path /StatusNotifierItem --method "org.kde.StatusNotifierItem.$1" "${@:2}" > /dev/null
}
menu_layout() {
  gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]'
}
# The dbusmenu id of the item labelled $1.
menu_id() {
  menu_layout | grep -oP "\(\K[0-9]+(?=, \{[^}]*'label': <'$1'>)" | head -n 1
}
# The check state (0 or 1) of the item labelled $1.
menu_toggle_state() {
  menu_layout | grep -oP "\([0-9]+, \{[^}]*'label': <'$1'>[^}]*\}" | grep -oP "'toggle-state': <\K[0-9]+" | head -n 1
}
# quit_from_menu: clicks "Quit Quorvex"; the program may end before it answers the click.
quit_from_menu() { menu_click 'Quit Quorvex' 2>/dev/null || true; }

menu_click() {
  local id
  id=$(menu_id "$1")
  [[ -n $id ]] || fail "no menu item '$1' in $(menu_layout)"
  gdbus call --session --dest "$service" --object-path /MenuBar --method com.canonical.dbusmenu.Event \
    "$id" clicked '<int32 0>' 0 > /dev/null
}

# The visible window titled exactly "Quorvex" (xdotool's own match ignores letter case).
window_id() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Quorvex$' 2>/dev/null); do
    [[ $(xdotool getwindowname "$w" 2>/dev/null) == Quorvex ]] && { echo "$w"; return; }
  done
  return 0
}
window_visible() { [[ -n $(window_id) ]]; }
window_hidden() { [[ -z $(window_id) ]]; }
close_window() {
  local id
  id=$(window_id)
  [[ -n $id ]] || fail "no visible window to close"
  "$probe" close "$id"
}
expect_visible() { wait_for "${1:-30}" window_visible || fail "the window did not appear; stderr: $(cat "$tmp"/*.err)"; }
expect_hidden() { wait_for "${1:-10}" window_hidden || fail "the window is still visible"; }

autostart_entry=$XDG_CONFIG_HOME/autostart/com.quorvex.desktop.desktop
marker=$XDG_CONFIG_HOME/com.quorvex.desktop/stay-hidden-after-update

# ---- the cases --------------------------------------------------------------------------------------

case_tray_and_window() {
  start_watcher
  start_quorvex first
  wait_for_tray
  tray_property ToolTip | grep -q "'Quorvex'" || fail "tooltip: $(tray_property ToolTip)"
  tray_property Title | grep -q "'Quorvex'" || fail "title: $(tray_property Title)"
  tray_property ItemIsMenu | grep -q "false" || fail "the menu must not open on a left click"
  tray_property IconPixmap | grep -q "^(<\[(44, 44, \[byte" || fail "icon: $(tray_property IconPixmap | head -c 80)"
  local layout
  layout=$(menu_layout)
  # open, login (a check item, unchecked), a separator, quit: in this order.
  grep -qP "'label': <'Open Quorvex'>.*'toggle-type': <'checkmark'>.*'label': <'Open at Login'>.*'type': <'separator'>.*'label': <'Quit Quorvex'>|'label': <'Open Quorvex'>.*'label': <'Open at Login'>.*'toggle-type': <'checkmark'>.*'type': <'separator'>.*'label': <'Quit Quorvex'>" <<<"$layout" ||
    fail "menu layout: $layout"
  [[ $(menu_toggle_state 'Open at Login') == 0 ]] || fail "login should start unchecked: $layout"
  expect_visible
  # A right click opens the menu only; a left click shows the window.
  close_window
  expect_hidden
  tray_call ContextMenu 10 10
  sleep 0.5
  window_hidden || fail "a right click showed the window"
  tray_call Activate 10 10
  expect_visible
  alive "$quorvex_pid" || fail "the program ended"
}

case_close_hides() {
  start_watcher
  start_quorvex first
  wait_for_tray
  expect_visible
  close_window
  expect_hidden
  sleep 1
  alive "$quorvex_pid" || fail "closing the window ended the program"
  tray_registered || fail "the tray item is gone"
  tray_property ToolTip | grep -q "'Quorvex'" || fail "the tray item does not answer"
  menu_click 'Open Quorvex'
  expect_visible
}

case_second_start() {
  start_watcher
  start_quorvex first
  local first=$quorvex_pid
  wait_for_tray
  expect_visible
  close_window
  expect_hidden
  start_quorvex second
  await_exit "$quorvex_pid" 30
  [[ $exit_code == 0 ]] || fail "a second start must end with 0, not $exit_code; stderr: $(cat "$tmp/second.err")"
  expect_visible
  alive "$first" || fail "the first instance ended"
  [[ $(gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
    grep -oE "StatusNotifierItem-[0-9]+" | sort -u | wc -l) == 1 ]] || fail "the second start made a tray icon"
}

login_checked() { [[ $(menu_toggle_state 'Open at Login') == 1 ]]; }
login_unchecked() { [[ $(menu_toggle_state 'Open at Login') == 0 ]]; }

case_login_toggle() {
  start_watcher
  start_quorvex first
  wait_for_tray
  [[ ! -e $autostart_entry ]] || fail "an autostart entry exists before any toggle"
  menu_click 'Open at Login'
  wait_for 10 test -f "$autostart_entry" || fail "no autostart entry after enabling"
  grep -qx "Exec=$(readlink -f "$quorvex")" "$autostart_entry" || fail "entry: $(cat "$autostart_entry")"
  wait_for 5 login_checked || fail "login not checked: $(menu_layout); stderr: $(cat "$tmp/first.err")"
  menu_click 'Open at Login'
  wait_for 10 test ! -e "$autostart_entry" || fail "the autostart entry remains after disabling"
  wait_for 5 login_unchecked || fail "login still checked: $(menu_layout)"
}

case_quit_exits() {
  start_watcher
  start_quorvex first
  wait_for_tray
  expect_visible
  quit_from_menu
  await_exit "$quorvex_pid" 20
  [[ $exit_code == 0 ]] || fail "quit ended with $exit_code; stderr: $(cat "$tmp/first.err")"
}

case_marker_keeps_hidden() {
  start_watcher
  mkdir -p "$(dirname "$marker")"
  : > "$marker"
  start_quorvex first
  wait_for_tray  # the tray is built before the marker is looked at, in the same step
  sleep 1
  window_hidden || fail "the window was shown although the marker was there"
  [[ ! -e $marker ]] || fail "the marker was not deleted"
  quit_from_menu
  await_exit "$quorvex_pid" 20
  [[ $exit_code == 0 ]] || fail "quit ended with $exit_code"
  start_quorvex again
  expect_visible
}

case_no_session_bus() {
  # No bus at all: the lock file and local socket keep the program single.
  start_quorvex first
  local first=$quorvex_pid
  expect_visible
  [[ -S $XDG_RUNTIME_DIR/com.quorvex.desktop.sock ]] || fail "no local socket in the runtime folder"
  close_window
  expect_hidden
  start_quorvex second
  await_exit "$quorvex_pid" 30
  [[ $exit_code == 0 ]] || fail "a second start must end with 0, not $exit_code; stderr: $(cat "$tmp/second.err")"
  expect_visible
  alive "$first" || fail "the first instance ended"
}

case_setup_failure() {
  start_watcher
  start_quorvex first
  await_exit "$quorvex_pid" 30
  [[ $exit_code == 101 ]] || fail "expected exit code 101, got $exit_code; stderr: $(cat "$tmp/first.err")"
  grep -q "^Failed to setup app: error encountered during setup hook: the tray icon cannot be published: " "$tmp/first.err" ||
    fail "stderr: $(cat "$tmp/first.err")"
  tray_registered && fail "a tray item remains"
  return 0
}

case_page_renders() {
  start_watcher
  start_quorvex first
  expect_visible
  # Drawn when the screen holds many colours (text, anti-aliasing), not just a blank window.
  local shot=$artifacts/page.png colours=0 deadline=$((SECONDS + 40))
  while ((SECONDS < deadline)); do
    colours=$("$probe" shot "$shot" | grep -oP 'colours \K[0-9]+')
    ((colours >= 16)) && break
    sleep 0.5
  done
  ((colours >= 16)) || fail "the page did not render ($colours colours); see $shot"
  echo "screenshot: $shot ($colours colours)"
}

case_page_ipc() {
  # The backend with the embedded page: IPC answers and rejections as the page sees them, local
  # storage that outlives a restart, timers at full rate while the window is hidden.
  local first second
  first=$(timeout 60 "$page_probe" "$here/page_probe.js" 2> "$tmp/probe1.err") || fail "probe: $(cat "$tmp/probe1.err")"
  second=$(timeout 60 "$page_probe" "$here/page_probe.js" 2> "$tmp/probe2.err") || fail "probe: $(cat "$tmp/probe2.err")"
  local expected
  expected=$(cat <<'LINES'
origin quorvex://localhost host object
echo resolved {"a":1}
nope rejected "Command nope not found"
window.set_size rejected "Command window.set_size not allowed on window main"
opener.open_url rejected "Not allowed to open url file:///etc/passwd"
tray.set_tooltip rejected "Command tray.set_tooltip is not available on this system"
autostart.is_enabled resolved false
forged {"error":"Command echo not allowed from origin https://evil.example","ok":false}
runs 1
visibility hidden ticks-fast true
LINES
)
  [[ $first == "$expected" ]] || fail "first run answered:
$first"
  [[ $second == "${expected/runs 1/runs 2}" ]] || fail "second run answered:
$second"
}

"case_$case_name"
echo "PASS [$case_name]"
