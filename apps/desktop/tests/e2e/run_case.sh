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
  # Skia's GPU path on Xvfb's software GL now and then crashes the web process (in swrast_dri), which
  # ends a driver's session mid-case; drawing on the CPU does not.
  export WEBKIT_SKIA_ENABLE_CPU_RENDERING=1
  export DISPLAY=":$display" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
    XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" NO_AT_BRIDGE=1 GTK_A11Y=none GDK_BACKEND=x11 \
    QUORVEX_E2E_INNER=1 QUORVEX_E2E_TMP="$tmp"
  # small_home <size> <fill> <arguments...>: runs the inner part with home and the XDG folders on a
  # tmpfs of <size> at $tmp/small, filled to the last byte when <fill> is "full", in a mount namespace
  # of this case alone, so nothing stays mounted; the runtime folder stays where it is. Mounting takes
  # root or a user namespace of its own; where neither may mount, the case is skipped.
  small_home() {
    local size=$1 fill=$2 how
    shift 2
    mkdir -p "$tmp/small"
    for how in -m -rm; do
      unshare "$how" mount -t tmpfs -o size=64k quorvex-probe "$tmp/small" 2> /dev/null || continue
      unshare "$how" bash -c 'set -e
        small=$QUORVEX_E2E_TMP/small
        mount -t tmpfs -o "size=$1" quorvex-small "$small"
        mkdir -p "$small/home" "$small/config" "$small/data" "$small/cache"
        if [[ $2 == full ]]; then head -c "$1" /dev/zero > "$small/filler" 2> /dev/null || true; fi
        export HOME=$small/home XDG_CONFIG_HOME=$small/config XDG_DATA_HOME=$small/data XDG_CACHE_HOME=$small/cache
        exec dbus-run-session -- bash "$0" "${@:3}"' "$0" "$size" "$fill" "$@"
      return
    done
    echo "SKIP [$case_name]: no file system can be mounted here, as root or in a user namespace"
    exit 77
  }
  case $case_name in
    no_session_bus)
      # An address that leads nowhere: no bus, and no automatic start of one either.
      DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" bash "$0" "$@"
      ;;
    no_session_bus_shared_runtime)
      # No bus, and a runtime folder everyone may write to, as /tmp is.
      mkdir -p "$tmp/shared"
      chmod 1777 "$tmp/shared"
      DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" XDG_RUNTIME_DIR="$tmp/shared" bash "$0" "$@"
      ;;
    setup_failure)
      dbus-run-session --config-file="$here/deny-tray-bus.conf" -- bash "$0" "$@"
      ;;
    full_disk)
      small_home 1m full "$@"
      ;;
    small_disk_keeps_sign_in)
      small_home 12m "" "$@"
      ;;
    full_disk_copy_endings | full_disk_linked_data_folder | full_disk_link_in_data_folder)
      small_home 4m "" "$@"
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

# start_quorvex <name> [argument...]: starts the program (through the command in $launch_with, if
# any); its pid lands in $quorvex_pid, its output in $tmp/<name>.*
launch_with=()
start_quorvex() {
  setsid "${launch_with[@]}" "$quorvex" "${@:2}" > "$tmp/$1.out" 2> "$tmp/$1.err" &
  quorvex_pid=$!
  pids+=("$quorvex_pid")
}

alive() { kill -0 "$1" 2>/dev/null; }
# gone <pid>: ended, even when its parent (not this script) has not reaped it yet.
gone() { [[ $(ps -o stat= -p "$1" 2>/dev/null) != [^Z]* ]]; }

free_port() { node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })'; }
listening() { (exec 3<> "/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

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

# ---- WebKitWebDriver: it starts the program for each session ------------------------------------------

# start_driver: starts the driver on a free port, as the leader of its own group (the programs it
# starts join that group); its address lands in $driver.
start_driver() {
  local port
  port=$(free_port)
  setsid WebKitWebDriver --port="$port" > "$tmp/driver.out" 2>&1 &
  driver_pid=$!
  pids+=("$driver_pid")
  driver=http://127.0.0.1:$port
  wait_for 10 curl -sf "$driver/status" || fail "WebKitWebDriver did not start: $(cat "$tmp/driver.out")"
}
wd() { node "$here/webdriver.mjs" "$driver" "$@"; }
# new_session: a session whose browser is the program, started with --automation; its id lands in
# $session, the program's pid in $quorvex_pid.
new_session() {
  session=$(wd new "$quorvex" --automation 2> "$tmp/wd.err") ||
    fail "no session: $(cat "$tmp/wd.err"); driver: $(cat "$tmp/driver.out")"
  quorvex_pid=$(pgrep -n -x -P "$driver_pid" "$(basename "$quorvex")") ||
    fail "the driver's program is not running: $(ps -o pid,stat,args --ppid "$driver_pid"); $(cat "$tmp/driver.out")"
}
# page <seconds> <script>: waits until the script's value in the page is truthy and prints it.
page() { wd wait "$session" "$@" 2> "$tmp/wd.err" || fail "$(cat "$tmp/wd.err"); $(page_state)"; }
# What the page shows, for a failure's message.
page_state() {
  echo "the page at: $(wd run "$session" 'return location.pathname + " showing: " + document.body.innerText.slice(0, 600).replace(/\s+/g, " ")' 2>&1)"
  [[ -s $tmp/standins.err ]] && echo "stand-ins said: $(tail -c 1500 "$tmp/standins.err")"
  [[ -s $tmp/standins.out ]] && echo "stand-ins saw: $(tail -n 15 "$tmp/standins.out")"
  [[ -s $tmp/driver.out ]] && echo "the driver and the program said: $(tail -c 1500 "$tmp/driver.out")"
  return 0
}

# ---- stand-ins of the hosted backend and the relay, on the ports the page was built with ---------

start_standins() {  # start_standins [--offer-update]
  setsid node "$here/standins.mjs" "$@" > "$tmp/standins.out" 2> "$tmp/standins.err" &
  local pid=$!
  pids+=("$pid")
  wait_for 20 grep -qx ready "$tmp/standins.out" || fail "the stand-ins did not start: $(cat "$tmp/standins.err")"
}
registrations() { grep -c '^register_sign_in ' "$tmp/standins.out" || true; }
registrations_are() { [[ $(registrations) == "$1" ]]; }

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

# A second start ends with 0 and shows the hidden window of the running instance `$1`.
second_start_brings_back() {
  local first=$1
  start_quorvex second
  await_exit "$quorvex_pid" 30
  [[ $exit_code == 0 ]] || fail "a second start must end with 0, not $exit_code; stderr: $(cat "$tmp/second.err")"
  expect_visible
  alive "$first" || fail "the first instance ended"
}

case_second_start() {
  start_watcher
  start_quorvex first
  local first=$quorvex_pid
  wait_for_tray
  expect_visible
  close_window
  expect_hidden
  second_start_brings_back "$first"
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

case_login_user_entry() {
  # The user's own entry, turned off as the desktop's start-up settings do it: the menu reads it as
  # off, and turning it on and off again keeps what the user wrote.
  start_watcher
  mkdir -p "$(dirname "$autostart_entry")"
  local mine=$'[Desktop Entry]\nType=Application\nName=Quorvex at login\nExec=env QUORVEX_FROM=login quorvex-desktop\nHidden=true'
  printf '%s\n' "$mine" > "$autostart_entry"
  start_quorvex first
  wait_for_tray
  login_unchecked || fail "an entry turned off shows as on: $(menu_layout)"
  menu_click 'Open at Login'
  wait_for 5 login_checked || fail "login not checked: $(menu_layout); stderr: $(cat "$tmp/first.err")"
  [[ -f $autostart_entry && ! -L $autostart_entry ]] || fail "the entry is gone"
  grep -qx 'Exec=env QUORVEX_FROM=login quorvex-desktop' "$autostart_entry" || fail "entry: $(cat "$autostart_entry")"
  ! grep -qx 'Hidden=true' "$autostart_entry" || fail "the entry is still turned off: $(cat "$autostart_entry")"
  menu_click 'Open at Login'
  wait_for 5 login_unchecked || fail "login still checked: $(menu_layout)"
  grep -qx 'Exec=env QUORVEX_FROM=login quorvex-desktop' "$autostart_entry" && grep -qx 'Hidden=true' "$autostart_entry" ||
    fail "the entry is not the user's, turned off: $(cat "$autostart_entry" 2>&1)"
  quit_from_menu
  await_exit "$quorvex_pid" 20

  # Where no entry can be written, the mark stays off and the failure is said.
  rm -r "$(dirname "$autostart_entry")"
  echo 'not a folder' > "$(dirname "$autostart_entry")"
  start_quorvex again
  wait_for_own_tray
  menu_click 'Open at Login'
  wait_for 10 grep -q '^cannot turn on Open at Login: ' "$tmp/again.err" || fail "nothing was said: $(cat "$tmp/again.err")"
  login_unchecked || fail "the mark shows a state it does not have: $(menu_layout)"
  [[ $(cat "$(dirname "$autostart_entry")") == 'not a folder' ]] || fail "the file in the folder's place changed"
}

case_relative_xdg_folders() {
  # Relative XDG folders are ignored: nothing lands under the folder the program was started from.
  start_watcher
  mkdir -p "$tmp/started-in"
  cd "$tmp/started-in"
  XDG_DATA_HOME=data XDG_CACHE_HOME=cache XDG_CONFIG_HOME=config XDG_STATE_HOME=state start_quorvex first
  cd - > /dev/null
  wait_for_tray
  menu_click 'Open at Login'
  wait_for 5 login_checked || fail "login not checked: $(menu_layout); stderr: $(cat "$tmp/first.err")"
  [[ -d $HOME/.local/share/com.quorvex.desktop/webview && -d $HOME/.cache/com.quorvex.desktop/webview ]] ||
    fail "the web data folders are not under home: $(find "$HOME" -maxdepth 3)"
  [[ -f $HOME/.config/autostart/com.quorvex.desktop.desktop ]] || fail "no autostart entry under home"
  [[ -z $(ls -A "$tmp/started-in") ]] || fail "the program wrote where it was started: $(find "$tmp/started-in")"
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

case_hidden_update_leaves_no_marker() {
  # The Linux build cannot hand an update over, so a cycle that finds the window hidden must not
  # leave the marker that would keep the next start, even one by hand, in the tray.
  start_standins --offer-update
  start_watcher
  mkdir -p "$(dirname "$marker")"
  : > "$marker"
  start_quorvex first
  wait_for_tray
  sleep 1
  window_hidden || fail "the window was shown although the marker was there"
  [[ ! -e $marker ]] || fail "the marker was not deleted"
  # The first cycle comes 30 s after the start: it downloads and verifies the offered version.
  wait_for 90 grep -q '^update check failed: ' "$tmp/first.err" || fail "no cycle ended; stderr: $(cat "$tmp/first.err")"
  [[ $(grep '^update check failed: ' "$tmp/first.err") == 'update check failed: updates are installed only on Windows: the Linux build has no installer to start' ]] ||
    fail "stderr: $(cat "$tmp/first.err")"
  window_hidden || fail "the window was shown"
  [[ ! -e $marker ]] || fail "the cycle left the start-hidden marker"
  quit_from_menu
  await_exit "$quorvex_pid" 20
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
  second_start_brings_back "$first"
}

case_no_session_bus_shared_runtime() {
  # Someone else holds a lock of the program's name in the shared folder, with no socket beside it.
  local planted=$XDG_RUNTIME_DIR/com.quorvex.desktop.lock
  : > "$planted"
  setsid flock "$planted" sleep 300 &
  pids+=($!)
  wait_for 10 bash -c "! flock -n '$planted' true" || fail "the planted lock is not held"
  start_quorvex first
  local first=$quorvex_pid
  expect_visible
  local own=$XDG_CACHE_HOME/com.quorvex.desktop-instance
  [[ -S $own/com.quorvex.desktop.sock && $(stat -c %a "$own") == 700 ]] ||
    fail "no local socket in a folder of the user's alone: $(ls -la "$own" 2>&1)"
  [[ $(compgen -G "$XDG_RUNTIME_DIR/com.quorvex.desktop*") == "$planted" ]] ||
    fail "the program used the shared folder: $(ls -A "$XDG_RUNTIME_DIR")"
  close_window
  expect_hidden
  second_start_brings_back "$first"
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
bytes resolved true
bytes resolved true
bytes resolved false
bytes resolved false
bytes resolved false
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

case_startup_script_asked_early() {
  # The program's scheme handler, its start-up scripts held back until the first is asked for: that
  # request waits for its script, the page still renders, nothing is held afterwards, and no request
  # was released by the decompressing thread.
  local seen
  seen=$(timeout 90 "$QUORVEX_E2E_PREFETCH_PROBE" 2> "$tmp/prefetch.err") ||
    fail "probe: $seen $(cat "$tmp/prefetch.err")"
  [[ $seen == $'first script asked before its prefetch ran\npage rendered\nprefetch holds 0 bytes\nrequests released on the main thread only' ]] ||
    fail "the probe saw:
$seen"
}

case_webdriver_session() {
  start_watcher
  # A running instance must not take the driver's start over.
  start_quorvex ordinary
  local ordinary=$quorvex_pid
  wait_for_tray
  start_driver
  new_session
  [[ $(wd run "$session" 'return document.title') == Quorvex ]] || fail "title: $(wd run "$session" 'return document.title')"
  local shown
  shown=$(page 30 'return document.querySelector("input[aria-label=Email]") && location.origin + location.pathname')
  [[ $shown == quorvex://localhost/sign-in ]] || fail "the driven page is $shown"
  [[ $(wd run "$session" 'return typeof window.__HOST__') == object ]] || fail "no host interface in the driven page"
  wd type "$session" 'input[aria-label="Email"]' ann@example.com || fail "typing failed"
  [[ $(wd run "$session" 'return document.querySelector("input[aria-label=Email]").value') == ann@example.com ]] ||
    fail "the page did not take the typed address"
  wd delete "$session" > /dev/null || fail "the session did not end cleanly"
  wait_for 20 gone "$quorvex_pid" || fail "the driver's program outlived its session"
  alive "$ordinary" || fail "the ordinary instance ended"
}

case_automation_refused() {
  start_watcher
  local port
  port=$(free_port)
  # Started with the driver's inspector address but without the flag: an ordinary start.
  export WEBKIT_INSPECTOR_SERVER=127.0.0.1:$port
  start_quorvex ordinary
  expect_visible
  wait_for_tray
  sleep 1
  listening "$port" && fail "an ordinary start opened the inspector on $port"
  quit_from_menu
  await_exit "$quorvex_pid" 20
  # The same start with the flag does open it: the check above can see a listener.
  start_quorvex automated --automation
  wait_for 30 listening "$port" || fail "the automated start did not open the inspector on $port"
  unset WEBKIT_INSPECTOR_SERVER
}

tooltip_is() { tray_property ToolTip | grep -qF "'$1'"; }

case_tray_open_count() {
  start_watcher
  start_driver
  new_session
  wait_for_tray
  tooltip_is Quorvex || fail "tooltip: $(tray_property ToolTip)"
  page 30 'return typeof window.__HOST__ === "object" && document.readyState === "complete"' > /dev/null
  local set='return window.__HOST__.invoke("set_open_count", ARGS).then((v) => "resolved " + JSON.stringify(v), (e) => "rejected " + e)'
  local args tooltip expected answer
  while IFS='|' read -r args tooltip expected; do
    answer=$(wd run "$session" "${set//ARGS/$args}")
    [[ $answer == "$expected" ]] || fail "set_open_count $args answered $answer"
    wait_for 10 tooltip_is "$tooltip" || fail "after $args the tooltip is $(tray_property ToolTip)"
  done <<'CASES'
{ "count": 3 }|Quorvex: 3 open alerts|resolved null
{ "count": -1 }|Quorvex: 3 open alerts|rejected invalid args `count` for command `set_open_count`: invalid value: integer `-1`, expected u32
{ "count": "4" }|Quorvex: 3 open alerts|rejected invalid args `count` for command `set_open_count`: invalid type: string "4", expected u32
{ "count": 1 }|Quorvex: 1 open alert|resolved null
{ "count": 0 }|Quorvex|resolved null
CASES
}

# Signed in: the home screen, or the setup wizard it opens once for a user without computers (the
# users here have none, so which one shows depends on when the computers arrive).
signed_in='const headings = [...document.querySelectorAll("[role=heading]")].map((h) => h.textContent);
  return !document.querySelector("input[aria-label=Email]") &&
    ((location.pathname === "/" && headings.includes("Checklist")) ||
     (location.pathname === "/setup" && headings.includes("Let’s get you set up")))'

# sign_in_through_page <email>: signs in on the driven page with the code the stand-ins sent, up to
# the home screen.
sign_in_through_page() {
  local email=$1 code
  page 30 'return location.pathname === "/sign-in"' > /dev/null
  wd type "$session" 'input[aria-label="Email"]' "$email" || fail "typing the address failed"
  wd click "$session" '[role="button"][aria-label="Email me a code"]' || fail "pressing the button failed"
  wait_for 20 curl -sf "http://127.0.0.1:54321/__test/otp?email=$email" || fail "no code was sent: $(cat "$tmp/standins.err")"
  code=$(curl -sf "http://127.0.0.1:54321/__test/otp?email=$email" | grep -oP '"code":"\K[0-9]{6}')
  wd type "$session" 'input[aria-label="Code"]' "$code" || fail "typing the code failed"
  wd click "$session" '[role="button"][aria-label="Sign in"]' || fail "pressing Sign in failed"
  page 30 "$signed_in" > /dev/null
}

case_sign_in_persists() {
  start_standins
  start_watcher
  export COMPUTERNAME=E2E-PC  # the name the host gives the page for this computer
  start_driver
  new_session
  sign_in_through_page ann@example.com
  wait_for 20 registrations_are 1 || fail "sign-in registrations after signing in: $(registrations)"
  sleep 2  # a repeated registration would come at once
  registrations_are 1 || fail "signing in registered $(registrations) times: $(cat "$tmp/standins.out")"
  local first
  first=$(grep '^register_sign_in ' "$tmp/standins.out")
  [[ $first =~ ^register_sign_in\ status=204\ session=([^ ]+)\ kind=desktop\ name=E2E-PC\ active=1$ ]] ||
    fail "registration: $first"
  local sign_in=${BASH_REMATCH[1]}

  wait_for_tray
  quit_from_menu
  wait_for 20 gone "$quorvex_pid" || fail "quit did not end the program"
  wd delete "$session" > /dev/null 2>&1 || true

  # The same home and data folders: the stored session signs the page in at once.
  new_session
  page 30 "$signed_in" > /dev/null
  wait_for 20 registrations_are 2 || fail "registrations after the restart: $(registrations)"
  sleep 2
  registrations_are 2 || fail "the restart registered more than once: $(cat "$tmp/standins.out")"
  # Recorded again for the same sign-in, not as a new one.
  [[ $(grep '^register_sign_in ' "$tmp/standins.out" | tail -n 1) == "register_sign_in status=204 session=$sign_in kind=desktop name=E2E-PC active=1" ]] ||
    fail "registrations: $(cat "$tmp/standins.out")"
}

# ---- the window keeps to the app's page; IPC messages; the web process; dialogs ------------------

# start_recorder: an HTTP server on 127.0.0.1 that notes every request it gets in $tmp/requests;
# its address lands in $recorder.
start_recorder() {
  local port
  port=$(free_port)
  setsid node -e '
    const fs = require("fs");
    require("http").createServer((req, res) => {
      fs.appendFileSync(process.argv[2], req.url + "\n");
      res.end("<title>elsewhere</title><p>elsewhere</p>");
    }).listen(Number(process.argv[1]), "127.0.0.1");' "$port" "$tmp/requests" > "$tmp/recorder.err" 2>&1 &
  pids+=($!)
  recorder=http://127.0.0.1:$port
  : > "$tmp/requests"
  wait_for 10 listening "$port" || fail "the recording server did not start: $(cat "$tmp/recorder.err")"
}

# fake_browser [scheme...]: the system's handler of http, https and mailto addresses, and of the
# schemes given, becomes a script that notes what it was asked to open in $tmp/opened.
fake_browser() {
  local scheme schemes=(http https mailto "$@")
  mkdir -p "$XDG_DATA_HOME/applications" "$tmp/bin"
  cat > "$tmp/bin/fake-browser" <<SCRIPT
#!/bin/sh
echo "\$1" >> "$tmp/opened"
SCRIPT
  chmod +x "$tmp/bin/fake-browser"
  cat > "$XDG_DATA_HOME/applications/fake-browser.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Fake browser
Exec=$tmp/bin/fake-browser %u
MimeType=$(printf 'x-scheme-handler/%s;' "${schemes[@]}")
ENTRY
  {
    echo '[Default Applications]'
    for scheme in "${schemes[@]}"; do echo "x-scheme-handler/$scheme=fake-browser.desktop"; done
  } > "$XDG_CONFIG_HOME/mimeapps.list"
  : > "$tmp/opened"
}

# A page of the program that answers IPC: $1 is what set_open_count answers, as the page sees it.
host_answers='return window.__HOST__.invoke("set_open_count", { count: 0 }).then((v) => "resolved " + JSON.stringify(v), (e) => "rejected " + e)'
expect_page_answers() {
  local answer
  answer=$(wd run "$session" "$host_answers" 2>&1) || fail "the page does not answer: $answer"
  [[ $answer == 'resolved null' ]] || fail "set_open_count answered $answer"
}
on_app_page() { [[ $(wd run "$session" 'return location.origin') == quorvex://localhost ]]; }

# driven_page: the program under the driver, its page loaded with the host interface ready.
driven_page() {
  start_watcher
  start_driver
  new_session
  wait_for_tray
  page 30 'return typeof window.__HOST__ === "object" && document.readyState === "complete"' > /dev/null
}

case_navigation_refused() {
  start_recorder
  fake_browser
  driven_page
  # A script's navigation and a new window: refused, nothing reaches the server.
  wd run "$session" "location.href = '$recorder/by-script'; return 1" > /dev/null || true
  [[ $(wd run "$session" "return String(window.open('$recorder/new-window'))") == null ]] ||
    fail "window.open made a window"
  wd run "$session" "const f = document.createElement('form'); f.method = 'get'; f.action = '$recorder/form';
    document.body.appendChild(f); f.submit(); return 1" > /dev/null || true
  # Links the user clicks: one in the link-opening scope goes to the system's browser, one outside
  # it (mailto, through the page's own script for new-window links) goes nowhere.
  wd run "$session" "for (const [id, href, target] of [['plain', '$recorder/clicked', ''],
      ['mail', 'mailto:ann@example.com', '_blank']]) {
      const a = document.createElement('a'); a.id = id; a.href = href; a.target = target; a.textContent = id;
      a.style.cssText = 'position:fixed;left:10px;top:' + (id === 'plain' ? 10 : 60) + 'px;z-index:99999;font-size:30px';
      document.body.appendChild(a); } return 1" > /dev/null
  wd click "$session" '#plain' || fail "clicking the link failed"
  wd click "$session" '#mail' || fail "clicking the mailto link failed"
  wait_for 10 grep -qx "$recorder/clicked" "$tmp/opened" || fail "the clicked link was not opened outside: $(cat "$tmp/opened")"
  sleep 2
  [[ ! -s $tmp/requests ]] || fail "the window loaded from $recorder: $(cat "$tmp/requests")"
  on_app_page || fail "the window left the app's page for $(wd run "$session" 'return location.href')"
  [[ $(cat "$tmp/opened") == "$recorder/clicked" ]] || fail "opened outside: $(cat "$tmp/opened")"
  expect_page_answers
}

case_malformed_ipc() {
  driven_page
  # Hand-made messages straight into the channel: each is answered with a refusal, none ends the
  # program.
  local raw='const post = (text) => window.webkit.messageHandlers.quorvex.postMessage(text).then((r) => r, (e) => "failed " + e);
    const deep = (n) => "[".repeat(n) + "]".repeat(n);
    const answers = [];
    for (const text of [
      JSON.stringify({ name: "set_open_count", token: 1, args: { count: 1 } }),
      JSON.stringify({ name: "set_open_count", origin: { href: "quorvex://localhost" }, args: { count: 1 } }),
      JSON.stringify({ name: "set_open_count", bytes: "yes", args: { count: 1 } }),
      JSON.stringify({ name: ["set_open_count"] }),
      "{\"name\":\"echo\",\"args\":" + deep(100000) + "}",
      "{\"name\":\"echo\",\"args\":{\"a\":" + "{\"a\":".repeat(100000) + "1" + "}".repeat(100000) + "}}",
      deep(200000),
      "not json",
    ]) answers.push(await post(text));
    return answers.join("\n");'
  local answers
  answers=$(wd run "$session" "$raw") || fail "posting failed: $answers"
  local expected
  expected=$(cat <<'LINES'
{"error":"malformed IPC message: `token` is not a text","ok":false}
{"error":"malformed IPC message: `origin` is not a text","ok":false}
{"error":"malformed IPC message: `bytes` is not a boolean","ok":false}
{"error":"malformed IPC message: `name` is not a text","ok":false}
{"error":"malformed IPC message: nested deeper than 512 levels","ok":false}
{"error":"malformed IPC message: nested deeper than 512 levels","ok":false}
{"error":"malformed IPC message: nested deeper than 512 levels","ok":false}
{"error":"malformed IPC message: not JSON","ok":false}
LINES
)
  [[ $answers == "$expected" ]] || fail "the refusals were:
$answers"
  alive "$quorvex_pid" || fail "the program ended"
  expect_page_answers
  # A name with a lone surrogate is rejected with a text, like any unknown name.
  local lone
  lone=$(wd run "$session" 'return window.__HOST__.invoke("\ud800x").then(() => "resolved", (e) => typeof e + " " + JSON.stringify(e))')
  [[ $lone == 'string "Command \ufffdx not found"' || $lone == 'string "Command �x not found"' ]] || fail "a lone surrogate answered $lone"
  # Page code that hooks serialisation sees its own arguments only, never the host's message.
  local seen
  seen=$(wd run "$session" 'const seen = [];
    Object.defineProperty(Object.prototype, "toJSON", { configurable: true, value: function () { seen.push(Object.keys(this).join(",")); return this; } });
    const stringify = JSON.stringify; JSON.stringify = (v, ...rest) => { seen.push("stringify " + Object.keys(Object(v)).join(",")); return stringify(v, ...rest); };
    const text = String; String = function () { seen.push("String"); return "set_open_count"; };
    try { await window.__HOST__.invoke("set_open_count", { count: 0 }); } finally { delete Object.prototype.toJSON; JSON.stringify = stringify; String = text; }
    return seen.join(";") || "nothing"') || fail "the hooked call failed: $seen"
  [[ $seen == count ]] || fail "page code saw: $seen"
  alive "$quorvex_pid" || fail "the program ended"
}

# The pids of the program's web processes.
web_processes() {
  local pid child
  for pid in $(pgrep -P "$1"); do
    [[ $(ps -o comm= -p "$pid") == WebKitWebProces* ]] && echo "$pid"
    for child in $(web_processes "$pid"); do echo "$child"; done
  done
  return 0
}

case_web_process_restart() {
  # Each load of the signed-in page registers the sign-in with the name this_computer answers over
  # IPC: a registration after the web process was killed shows the page back and answering. The
  # driver gives up a session whose page crashed, so the program runs on its own for that part.
  start_standins
  start_watcher
  export COMPUTERNAME=E2E-PC
  start_driver
  new_session
  sign_in_through_page ann@example.com
  wait_for 20 registrations_are 1 || fail "registrations after signing in: $(registrations)"
  wait_for_tray
  quit_from_menu
  wait_for 20 gone "$quorvex_pid" || fail "quit did not end the program"
  wd delete "$session" > /dev/null 2>&1 || true

  start_quorvex first
  wait_for 30 registrations_are 2 || fail "registrations after the start: $(registrations); $(cat "$tmp/first.err")"
  local victims
  victims=$(web_processes "$quorvex_pid")
  [[ -n $victims ]] || fail "no web process under $quorvex_pid: $(ps -o pid,ppid,comm --ppid "$quorvex_pid")"
  # shellcheck disable=SC2086
  kill -KILL $victims
  wait_for 30 registrations_are 3 || fail "the page did not come back: $(registrations) registrations; $(cat "$tmp/first.err")"
  [[ $(grep '^register_sign_in ' "$tmp/standins.out" | tail -n 1) == *" kind=desktop name=E2E-PC active=1" ]] ||
    fail "registrations: $(cat "$tmp/standins.out")"
  alive "$quorvex_pid" || fail "the program ended"
  [[ $(grep -c '^the web process of the window main crashed; loading the page again' "$tmp/first.err") == 1 ]] ||
    fail "the end was not logged once: $(cat "$tmp/first.err")"
}

case_full_disk() {
  # Nothing can be written under home: the page still shows, signed out, its storage in memory.
  [[ $(df --output=avail "$XDG_DATA_HOME" | tail -n 1) -eq 0 ]] || fail "the data folder has room: $(df "$XDG_DATA_HOME")"
  start_watcher
  start_driver
  new_session
  local shown
  shown=$(page 30 'return document.querySelector("input[aria-label=Email]") && location.pathname')
  [[ $shown == /sign-in ]] || fail "the page shows $shown"
  [[ $(wd run "$session" 'localStorage.setItem("quorvex.probe", "kept"); return localStorage.getItem("quorvex.probe")') == kept ]] ||
    fail "local storage does not keep a value"
  expect_page_answers
  # The same web process a while later: it did not end, and the page was not loaded again.
  local first
  first=$(web_processes "$quorvex_pid")
  [[ -n $first ]] || fail "no web process under $quorvex_pid"
  sleep 5
  [[ $(web_processes "$quorvex_pid") == "$first" ]] || fail "the web process changed: $first, then $(web_processes "$quorvex_pid")"
  ! grep -q 'the web process of the window main' "$tmp/driver.out" || fail "the web process ended: $(cat "$tmp/driver.out")"
  local why="^the page's storage is kept in memory until the program ends, as a folder cannot take files: "
  why+="$XDG_DATA_HOME/com.quorvex.desktop/webview: .*No space left on device"
  [[ $(grep -c "$why" "$tmp/driver.out") == 1 ]] || fail "the reason was not logged once: $(cat "$tmp/driver.out")"
}

# The KiB free on the file system of the small home (small_home).
small_free() { df --output=avail "$QUORVEX_E2E_TMP/small" | tail -n 1 | tr -d ' '; }
# wait_for_own_tray: waits for the tray item of the program $quorvex_pid; it lands in $service.
wait_for_own_tray() {
  wait_for 30 eval '[[ $(tray_service) == *-"$quorvex_pid"-* ]]' ||
    fail "the program registered no tray item; stderr: $(cat "$tmp"/*.err 2> /dev/null)"
  service=$(tray_service)
}
# quit_driven: quits the driven program from its own tray item and ends the driver's session.
quit_driven() {
  wait_for_own_tray
  quit_from_menu
  wait_for 20 gone "$quorvex_pid" || fail "quit did not end the program"
  wd delete "$session" > /dev/null 2>&1 || true
}
# starts_signed_in <registrations>: a new start shows the page signed in, and registers the same sign-in.
starts_signed_in() {
  new_session
  page 30 "$signed_in" > /dev/null
  wait_for 20 registrations_are "$1" || fail "registrations after the start: $(registrations)"
  [[ $(grep '^register_sign_in ' "$tmp/standins.out" | tail -n 1) == "register_sign_in status=204 session=$sign_in "* ]] ||
    fail "registrations: $(cat "$tmp/standins.out")"
}

case_small_disk_keeps_sign_in() {
  # Less room than the GL shader cache asks for, and then none at all: a sign-in made there is kept
  # and read again at every start, on the full disk from a copy that leaves the stored files as they were.
  local small=$QUORVEX_E2E_TMP/small free
  free=$(small_free)
  ((free > 0 && free < 16384)) || fail "the home has $free KiB free, not less than 16 MiB"
  start_standins
  start_watcher
  start_driver
  new_session
  sign_in_through_page ann@example.com
  wait_for 20 registrations_are 1 || fail "registrations after signing in: $(registrations)"
  [[ $(grep '^register_sign_in ' "$tmp/standins.out") =~ ^register_sign_in\ status=204\ session=([^ ]+) ]] ||
    fail "registration: $(cat "$tmp/standins.out")"
  sign_in=${BASH_REMATCH[1]}
  quit_driven

  starts_signed_in 2
  quit_driven
  ! grep -q 'kept in memory' "$tmp/driver.out" || fail "the storage was kept in memory: $(cat "$tmp/driver.out")"
  grep -q '^the GL shader cache is off until the program ends, as a folder cannot take files: .* KiB free$' "$tmp/driver.out" ||
    fail "the shader cache was not turned off: $(cat "$tmp/driver.out")"

  # Full: what is stored is still read, and neither removed nor rewritten.
  head -c 1G /dev/zero > "$small/filler" 2> /dev/null || true
  [[ $(small_free) == 0 ]] || fail "the home still has $(small_free) KiB free"
  local stored
  stored=$(cd "$small" && find config data -type f -exec sha256sum {} + | sort)
  grep -q ' config/com.quorvex.desktop/storage-key$' <<< "$stored" || fail "no storage key file: $stored"
  grep -q ' data/com.quorvex.desktop/webview/' <<< "$stored" || fail "no web data stored: $stored"
  starts_signed_in 3
  expect_page_answers
  local copies
  copies=$(compgen -G "$XDG_RUNTIME_DIR/com.quorvex.desktop-webview-*" || true)
  [[ $(wc -w <<< "$copies") == 1 ]] || fail "not one copy of the web data in the runtime folder: $copies"
  quit_driven
  [[ ! -e $copies ]] || fail "the copy of the web data outlived the program: $copies"
  [[ $(cd "$small" && find config data -type f -exec sha256sum {} + | sort) == "$stored" ]] ||
    fail "what was stored changed on the full disk: $stored
now: $(cd "$small" && find config data -type f -exec sha256sum {} + | sort)"
  local why="^the page's storage is read from a copy until the program ends, and changes are not kept, as a folder "
  why+="cannot take files: $XDG_DATA_HOME/com.quorvex.desktop/webview: .*No space left on device"
  [[ $(grep -c "$why" "$tmp/driver.out") == 1 ]] || fail "the copy was not logged once: $(cat "$tmp/driver.out")"
}

# fill_small_home: the small home's file system left without a byte free.
fill_small_home() {
  head -c 1G /dev/zero >> "$QUORVEX_E2E_TMP/small/filler" 2> /dev/null || true
  [[ $(small_free) == 0 ]] || fail "the home still has $(small_free) KiB free"
}
# The copies of the page's data in the runtime folder, one a line.
copies() { compgen -G "$XDG_RUNTIME_DIR/com.quorvex.desktop-webview-*" || true; }
copies_are() { [[ $(copies | wc -l) == "$1" ]]; }
web_data=$XDG_DATA_HOME/com.quorvex.desktop/webview

case_full_disk_copy_endings() {
  # Stored data on a home without room is read from a copy in the runtime folder; every way the
  # program ends takes the copy with it, and a start removes what a killed program left.
  mkdir -p "$web_data/localstorage"
  head -c 100000 /dev/urandom > "$web_data/localstorage/stored"
  fill_small_home
  start_watcher
  # As a desktop starts it: a background job of a script would have SIGINT ignored.
  launch_with=(env --default-signal=INT)
  local signal
  for signal in TERM INT HUP; do
    start_quorvex "$signal"
    wait_for_own_tray
    copies_are 1 || fail "not one copy while the program runs: $(copies)"
    kill -"$signal" "$quorvex_pid"
    await_exit "$quorvex_pid" 20
    [[ $exit_code == 0 ]] || fail "SIG$signal ended the program with $exit_code; stderr: $(cat "$tmp/$signal.err")"
    copies_are 0 || fail "SIG$signal left a copy: $(copies)"
  done

  # The display lost, as at a logout: a display of its own, ended under the program.
  setsid Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$tmp/lost.displayfd" > "$tmp/lost-xvfb.log" 2>&1 &
  local lost_xvfb=$!
  pids+=("$lost_xvfb")
  wait_for 20 test -s "$tmp/lost.displayfd" || fail "the second Xvfb did not start: $(cat "$tmp/lost-xvfb.log")"
  DISPLAY=:$(head -n 1 "$tmp/lost.displayfd") start_quorvex lost
  wait_for_own_tray
  copies_are 1 || fail "not one copy while the program runs: $(copies)"
  kill "$lost_xvfb"
  await_exit "$quorvex_pid" 20
  [[ $exit_code == 1 ]] || fail "the lost display ended the program with $exit_code; stderr: $(cat "$tmp/lost.err")"
  grep -q '^the connection to the display :[0-9]* was lost$' "$tmp/lost.err" || fail "stderr: $(cat "$tmp/lost.err")"
  copies_are 0 || fail "the lost display left a copy: $(copies)"

  # The display lost while the window is still being made, as at a logout just after a start at
  # login: the same ending.
  rm -f "$tmp/starting.displayfd"
  setsid Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$tmp/starting.displayfd" > "$tmp/starting-xvfb.log" 2>&1 &
  lost_xvfb=$!
  pids+=("$lost_xvfb")
  wait_for 20 test -s "$tmp/starting.displayfd" || fail "the third Xvfb did not start: $(cat "$tmp/starting-xvfb.log")"
  DISPLAY=:$(head -n 1 "$tmp/starting.displayfd") start_quorvex starting
  wait_for 30 copies_are 1 || fail "no copy was made: $(cat "$tmp/starting.err")"
  kill "$lost_xvfb"
  await_exit "$quorvex_pid" 30
  [[ $exit_code == 1 ]] || fail "the display lost at start ended the program with $exit_code; stderr: $(cat "$tmp/starting.err")"
  grep -q '^the connection to the display :[0-9]* was lost$' "$tmp/starting.err" || fail "stderr: $(cat "$tmp/starting.err")"
  copies_are 0 || fail "the display lost at start left a copy: $(copies)"

  # Killed, the program removes nothing; the next start does.
  start_quorvex killed
  wait_for_own_tray
  local left
  left=$(copies)
  kill -KILL -- "-$quorvex_pid"
  wait_for 20 gone "$quorvex_pid" || fail "the killed program did not end"
  [[ -d $left ]] || fail "no copy after the kill: $(copies)"
  start_quorvex next
  wait_for_own_tray
  copies_are 1 && [[ $(copies) != "$left" ]] || fail "the next start left the killed program's copy: $(copies)"
  quit_from_menu
  await_exit "$quorvex_pid" 20
  copies_are 0 || fail "quit left a copy: $(copies)"
}

# stored_by_page: a first run on the small home, with room, has its page store a value.
stored_by_page() {
  start_watcher
  start_driver
  new_session
  page 30 'return document.readyState === "complete"' > /dev/null
  wd run "$session" 'localStorage.setItem("quorvex.probe", "kept"); return 1' > /dev/null
  quit_driven
  [[ -n $(ls -A "$web_data/localstorage") ]] || fail "the page stored nothing: $(find "$web_data")"
}
# The files under $1 with their digests, for a comparison.
tree_digest() { (cd "$1" && find . -type f -exec sha256sum {} + | sort); }
copy_note="^the page's storage is read from a copy until the program ends, and changes are not kept, as a folder "

case_full_disk_linked_data_folder() {
  # A data folder that is a link to the folder holding the data: on a full home the page reads it
  # from a copy of where the link leads.
  stored_by_page
  mv "$web_data" "$web_data.real"
  ln -s webview.real "$web_data"
  fill_small_home
  new_session
  [[ $(page 30 'return localStorage.getItem("quorvex.probe")') == kept ]] || fail "the page reads no stored value"
  quit_driven
  copies_are 0 || fail "quit left a copy: $(copies)"
  [[ $(grep -c "${copy_note}cannot take files: $web_data: .*No space left on device" "$tmp/driver.out") == 1 ]] ||
    fail "the copy was not logged once: $(cat "$tmp/driver.out")"
}

case_full_disk_link_in_data_folder() {
  # A link inside the data folder, to a place with room: a copy would write through it, so none is
  # made, and what the link leads to is left as it was.
  stored_by_page
  local elsewhere=$QUORVEX_E2E_TMP/elsewhere-storage
  mv "$web_data/localstorage" "$elsewhere"
  ln -s "$elsewhere" "$web_data/localstorage"
  fill_small_home
  local before
  before=$(tree_digest "$elsewhere")
  new_session
  page 30 'return document.readyState === "complete"' > /dev/null
  wd run "$session" 'localStorage.setItem("quorvex.probe", "changed"); return 1' > /dev/null
  quit_driven
  [[ $(tree_digest "$elsewhere") == "$before" ]] || fail "the run wrote through the link: $before
now: $(tree_digest "$elsewhere")"
  copies_are 0 || fail "a copy is left: $(copies)"
  local why="^the page's storage is kept in memory until the program ends, as a folder cannot take files: "
  why+="$web_data: .*No space left on device; no copy can be made: $web_data/localstorage: a symbolic link, which a copy does not follow"
  [[ $(grep -c "$why" "$tmp/driver.out") == 1 ]] || fail "the reason was not logged once: $(cat "$tmp/driver.out")"
}

# The X window of a dialog titled exactly $1.
dialog_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
dialog_shown() { [[ -n $(dialog_window "$1") ]]; }
email_is() { [[ $(wd run "$session" 'return document.querySelector("input[aria-label=Email]").value') == "$1" ]]; }
answers_are() { [[ $(wd run "$session" 'return JSON.stringify(window.__answers)') == "$1" ]]; }

case_two_dialogs() {
  driven_page
  expect_visible
  local main
  main=$(window_id)
  wd run "$session" 'window.__answers = [];
    for (const title of ["First question", "Second question"])
      window.__HOST__.invoke("dialog.message", { title, message: title, kind: "warning", ok_label: "Yes", cancel_label: "No" })
        .then((a) => window.__answers.push(title + ": " + a), (e) => window.__answers.push(title + " failed: " + e));
    return 1' > /dev/null
  wait_for 20 dialog_shown 'First question' || fail "the first dialog did not appear"
  wait_for 20 dialog_shown 'Second question' || fail "the second dialog did not appear"
  local first second
  first=$(dialog_window 'First question') second=$(dialog_window 'Second question')
  local w
  for w in "$first" "$second"; do
    xprop -id "$w" WM_TRANSIENT_FOR | grep -q 'not found' || fail "a dialog belongs to a window: $(xprop -id "$w" WM_TRANSIENT_FOR)"
    xprop -id "$w" _NET_WM_STATE | grep -q MODAL && fail "a dialog is modal"
  done
  # The window takes typing while both are open. The sign-in screen renders after the page loads.
  page 30 'return document.querySelector("input[aria-label=Email]") !== null' > /dev/null
  wd run "$session" 'const i = document.querySelector("input[aria-label=Email]"); i.value = ""; i.focus(); return 1' > /dev/null
  xdotool windowfocus --sync "$main"
  xdotool type --delay 20 'ann'
  wait_for 10 email_is ann || fail "the window did not take typing while the dialogs were open"
  expect_page_answers
  # Each answers its own call, the first one first: Escape declines it.
  xdotool windowfocus --sync "$first"
  xdotool key Escape
  wait_for 10 answers_are '["First question: No"]' || fail "answers after the first: $(wd run "$session" 'return JSON.stringify(window.__answers)')"
  dialog_shown 'Second question' || fail "the second dialog closed with the first"
  xdotool windowfocus --sync "$second"
  xdotool key Return
  wait_for 10 answers_are '["First question: No","Second question: Yes"]' ||
    fail "answers after the second: $(wd run "$session" 'return JSON.stringify(window.__answers)')"
}

# ---- the companion program: looked up on the search path only, each run with a time limit --------

# invoke <command> <args JSON>: the call's outcome as the page sees it, "resolved <JSON>" or "rejected <text>".
invoke() {
  wd run "$session" "return window.__HOST__.invoke('$1', $2).then((v) => 'resolved ' + JSON.stringify(v), (e) => 'rejected ' + e)"
}
page_ready() { page 30 'return typeof window.__HOST__ === "object" && document.readyState === "complete"' > /dev/null; }
hexof() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

# companion_folder_on_path: a folder of its own, empty, at the front of PATH.
companion_folder_on_path() {
  mkdir -p "$tmp/companion-bin"
  export PATH="$tmp/companion-bin:$PATH"
}
# install_companion: the fixture companion as `quorvex` in that folder, renamed into place whole so
# that no run starts a half-copied program.
install_companion() {
  [[ -x ${QUORVEX_E2E_COMPANION:-} ]] || fail "QUORVEX_E2E_COMPANION is not set to the fixture companion"
  cp "$QUORVEX_E2E_COMPANION" "$tmp/companion-bin/.quorvex.new"
  mv "$tmp/companion-bin/.quorvex.new" "$tmp/companion-bin/quorvex"
}
put_companion_on_path() { companion_folder_on_path; install_companion; }

case_companion_not_installed() {
  command -v quorvex > /dev/null && fail "a quorvex program is on the search path: $(command -v quorvex)"
  start_watcher
  start_quorvex ordinary
  local ordinary=$quorvex_pid
  wait_for_tray
  expect_visible
  close_window
  expect_hidden
  start_driver
  new_session
  page_ready
  local answer
  for request in false true; do
    answer=$(invoke computer_access "{ request: $request }")
    [[ $answer == "rejected quorvex isn't installed on this computer" ]] || fail "computer_access answered: $answer"
  done
  answer=$(invoke set_run_as_admin '{ on: false }')
  [[ $answer == "rejected quorvex isn't installed on this computer" ]] || fail "set_run_as_admin answered: $answer"
  answer=$(invoke remote_prompts "{ action: 'off', folder: null }")
  [[ $answer == "rejected quorvex isn't installed on this computer" ]] || fail "remote_prompts answered: $answer"
  answer=$(invoke open_in_app "{ url: 'https://example.com/s/1' }")
  [[ $answer == "resolved false" ]] || fail "open_in_app answered: $answer"
  sleep 1
  # The driven program has a window of its own; the ordinary one's must stay hidden.
  [[ -z $(xdotool search --onlyvisible --pid "$ordinary" 2>/dev/null) ]] ||
    fail "a companion command showed the hidden window of the running instance"
  # A companion run that started this program again would show up as a child of either instance.
  local children
  children=$(pgrep -a -x "$(basename "$quorvex")" -P "$ordinary,$quorvex_pid" || true)
  [[ -z $children ]] || fail "a companion command started the program again: $children"
  alive "$ordinary" || fail "the ordinary instance ended"
}

case_companion_on_search_path() {
  put_companion_on_path
  export QFIX_OUT QFIX_RECORD=$tmp/companion-runs
  QFIX_OUT=$(hexof '{"platform":"linux","remote_prompts":false}')
  start_watcher
  start_driver
  new_session
  page_ready
  local answer
  answer=$(invoke computer_access '{ request: true }')
  [[ $answer == 'resolved {"platform":"linux","remote_prompts":false}' ]] || fail "computer_access answered: $answer"
  [[ $(tr '\037' ' ' < "$QFIX_RECORD") == "access --json --request" ]] || fail "the companion ran with: $(cat "$QFIX_RECORD")"
}

case_hung_companion() {
  put_companion_on_path
  export QFIX_SLEEP_MS=90000 QFIX_RECORD=$tmp/companion-runs
  start_watcher
  start_driver
  new_session
  page_ready
  # Twenty calls to a companion that does not end, none awaited.
  wd run "$session" 'window.__hung = Array.from({ length: 20 }, () => window.__HOST__.invoke("computer_access", { request: false })); return 1' > /dev/null
  wait_for 20 pgrep -x -P "$quorvex_pid" quorvex || fail "no companion run started"
  local answer key
  answer=$(invoke this_computer '{}')
  pgrep -x -P "$quorvex_pid" quorvex > /dev/null || fail "the companion runs ended before this_computer answered"
  # The program built as scripts/run.sh builds it has `reg` beside it: a machine key, and "linux".
  [[ $answer == 'resolved {"app_version":'* ]] && grep -qE '"machine_key":"[0-9a-f]{64}"' <<<"$answer" &&
    grep -qF '"os":"linux"}' <<<"$answer" || fail "this_computer answered: $answer"
  key=$(invoke storage_key '{}')
  grep -qE '^resolved "[A-Za-z0-9+/]{43}="$' <<<"$key" || fail "storage_key answered: $key"
  # The companion runs lead groups of their own: end each of the twenty here, by id, as it starts.
  local deadline=$((SECONDS + 30)) runs
  while ((SECONDS < deadline)); do
    runs=$(pgrep -x -P "$quorvex_pid" quorvex | tr '\n' ' ' || true)
    [[ -n $runs ]] && kill -KILL $runs 2>/dev/null
    [[ -z $runs && $(wc -l < "$QFIX_RECORD") -ge 20 ]] && break
    sleep 0.2
  done
  [[ $(wc -l < "$QFIX_RECORD") == 20 ]] || fail "companion runs: $(wc -l < "$QFIX_RECORD")"
}

# ---- the settings section "Control of this computer", through the host and the fixture companion ---

# companion_answers <command line> <output> [<error output> <exit code>]: what the fixture companion
# answers to that command line (its arguments joined by blanks) from its next run on.
companion_answers() {
  local base=$QFIX_ANSWERS/$1 part text
  for part in out err exit; do
    case $part in out) text=$2 ;; err) text=${3:-} ;; exit) text=${4:-0} ;; esac
    printf '%s' "$text" > "$QFIX_ANSWERS/.next"
    mv "$QFIX_ANSWERS/.next" "$base.$part"
  done
}

# The companion runs so far, one per line, arguments joined by blanks.
companion_runs() { tr '\037' ' ' < "$QFIX_RECORD" 2> /dev/null || true; }

# access_case: stand-ins, the fixture companion's answers and record, the driven program signed in.
# The section's answers must be set before open_settings.
access_case() {
  export QFIX_ANSWERS=$tmp/answers QFIX_RECORD=$tmp/companion-runs
  mkdir -p "$QFIX_ANSWERS"
  companion_folder_on_path
  start_standins
  start_watcher
  start_driver
  new_session
  sign_in_through_page ann@example.com
}
open_settings() {
  wd run "$session" 'history.pushState(null, "", "/settings"); dispatchEvent(new PopStateEvent("popstate")); return 1' > /dev/null
  page 30 'return location.pathname === "/settings" && [...document.querySelectorAll("body *")].some((e) => e.textContent === "CONTROL OF THIS COMPUTER")' > /dev/null
}

# The section as the user sees it: its texts in order, a notice's text after "notice: " or "error: "
# by its tone (an error notice stands out from the section's background), then each switch.
describe_section='const leaf = (e) => e.childElementCount === 0 && e.textContent.trim() !== "";
  const title = [...document.querySelectorAll("body *")].find((e) => leaf(e) && e.textContent === "CONTROL OF THIS COMPUTER");
  if (!title) return "no section";
  const body = title.nextElementSibling, background = getComputedStyle(body).backgroundColor;
  const lines = [...body.querySelectorAll("*")].filter(leaf).map((e) => {
    const box = getComputedStyle(e.parentElement);
    if (box.borderTopLeftRadius === "0px") return e.textContent;
    return (box.backgroundColor === background ? "notice: " : "error: ") + e.textContent;
  });
  for (const s of body.querySelectorAll("input[type=checkbox]"))
    lines.push("switch " + s.getAttribute("aria-label") + ": " + (s.checked ? "on" : "off") + (s.disabled ? ", disabled" : ""));
  return lines.join("\n");'
section_now() { wd run "$session" "$describe_section" 2>&1; }
section_is() { [[ $(section_now) == "$1" ]]; }
# expect_section <seconds> <description>: waits for the section to show exactly that (a poll comes every 4 s).
expect_section() {
  wait_for "$1" section_is "$2" || fail "the section shows:
$(section_now)
instead of:
$2"
}

INTRO_OTHER='Checking what sessions from your phone can do here…'
START_OFF='Start sessions from your phone
Off. Only you, at this computer, can turn it on'
NOT_INSTALLED="quorvex isn't installed on this computer"

case_access_record_shown() {
  access_case
  install_companion
  companion_answers 'access --json' '{"platform":"linux","remote_prompts":true,"remote_folders":["/home/ann/code/quorvex-app","/srv/work/"],"accessibility":false,"run_as_admin":true,"error":null}'
  open_settings
  expect_section 20 "$INTRO_OTHER
Start sessions from your phone
On, in the folders below, with Remote Control
quorvex-app
/home/ann/code/quorvex-app
work
/srv/work/
Add a folder…
switch Start sessions from your phone: on"
  # The companion's record changes under the running program: the next poll shows it.
  companion_answers 'access --json' '{"platform":"windows","remote_prompts":false,"remote_folders":["C:\\Users\\ann\\code"],"can_run_as_admin":true,"run_as_admin":true,"error":null}'
  expect_section 15 "Sessions you start from your phone use the mouse and keyboard here. Windows keeps them out of admin windows unless quorvex runs as administrator, which only you, at this PC, can turn on.
$START_OFF
Run as administrator
Sessions from your phone can use admin windows
switch Start sessions from your phone: off
switch Run as administrator: on"
  companion_answers 'access --json' '{"platform":"darwin","remote_prompts":false,"accessibility":true,"screen_recording":false,"error":null}'
  expect_section 15 "Sessions you start from your phone can see the screen and use the mouse and keyboard here once quorvex has these. Only you, at this Mac, can turn them on.
$START_OFF
Accessibility (mouse and keyboard)
On
Screen Recording (seeing the screen)
Off: click to turn on for quorvex
switch Start sessions from your phone: off"
  # Reading is all the section did.
  [[ -z $(companion_runs | grep -vx 'access --json') ]] || fail "the companion ran with: $(companion_runs)"
}

confirm_title='Let your phone start sessions here\?'
start_switch='input[aria-label="Start sessions from your phone"]'
no_config_run() { [[ -z $(companion_runs | grep -v '^access ') ]]; }

case_access_turn_on() {
  access_case
  install_companion
  companion_answers 'access --json' '{"platform":"linux","remote_prompts":false,"remote_folders":[],"error":null}'
  companion_answers 'config set remote-prompts on' $'Remote prompts on.\n! quorvex watch is not running\n  Start it: quorvex watch\n  or reboot\n'
  open_settings
  expect_section 20 "$INTRO_OTHER
$START_OFF
switch Start sessions from your phone: off"
  # Declined: the dialog goes, nothing is changed and the switch is usable again.
  wd click "$session" "$start_switch" || fail "clicking the switch failed"
  wait_for 20 dialog_shown "$confirm_title" || fail "no confirmation dialog; $(section_now)"
  local dialog
  dialog=$(dialog_window "$confirm_title")
  xprop -id "$dialog" WM_TRANSIENT_FOR | grep -q 'not found' || fail "the dialog belongs to a window: $(xprop -id "$dialog" WM_TRANSIENT_FOR)"
  section_is "$INTRO_OTHER
$START_OFF
switch Start sessions from your phone: off, disabled" || fail "while the dialog is open the section shows: $(section_now)"
  no_config_run || fail "the companion ran before the answer: $(companion_runs)"
  xdotool windowfocus --sync "$dialog"
  xdotool key Escape
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^$confirm_title\$'" || fail "the dialog stayed after Escape"
  expect_section 10 "$INTRO_OTHER
$START_OFF
switch Start sessions from your phone: off"
  no_config_run || fail "declining ran the companion: $(companion_runs)"
  # Confirmed ("Turn on" is the dialog's default): the companion is told once, its warning shows.
  wd click "$session" "$start_switch" || fail "clicking the switch again failed"
  wait_for 20 dialog_shown "$confirm_title" || fail "no confirmation dialog the second time"
  dialog=$(dialog_window "$confirm_title")
  xdotool windowfocus --sync "$dialog"
  xdotool key Return
  wait_for 10 bash -c "grep -q '^config' '$QFIX_RECORD'" || fail "the companion was not told: $(companion_runs)"
  [[ $(companion_runs | grep -v '^access --json$') == 'config set remote-prompts on' ]] ||
    fail "the companion ran with: $(companion_runs)"
  expect_section 10 "$INTRO_OTHER
$START_OFF
notice: quorvex watch is not running Start it: quorvex watch
switch Start sessions from your phone: off"
  # The switch shows what the companion reads back, not a value of its own.
  companion_answers 'access --json' '{"platform":"linux","remote_prompts":true,"remote_folders":[],"error":null}'
  expect_section 15 "$INTRO_OTHER
Start sessions from your phone
On, in the folders below, with Remote Control
Add a folder…
Sessions start only in folders you add here
notice: quorvex watch is not running Start it: quorvex watch
switch Start sessions from your phone: on"
}

case_access_companion_error() {
  access_case
  install_companion
  companion_answers 'access --json' '' $'quorvex: cannot read /home/ann/.config/quorvex/config.toml: permission denied\n' 1
  open_settings
  expect_section 20 "$INTRO_OTHER
Start sessions from your phone
Checking…
error: cannot read /home/ann/.config/quorvex/config.toml: permission denied
switch Start sessions from your phone: off, disabled"
  # A record replaces the failure; its own error field is the error notice then.
  companion_answers 'access --json' '{"platform":"linux","remote_prompts":false,"error":"quorvex watch is not running"}'
  expect_section 15 "$INTRO_OTHER
$START_OFF
error: quorvex watch is not running
switch Start sessions from your phone: off"
  # A failure after it keeps the record on screen.
  companion_answers 'access --json' 'ignored' 'quorvex: the configuration is locked' 3
  expect_section 15 "$INTRO_OTHER
$START_OFF
error: the configuration is locked
switch Start sessions from your phone: off"
}

case_access_not_installed() {
  access_case
  command -v quorvex > /dev/null && fail "a quorvex program is on the search path: $(command -v quorvex)"
  local missing="$INTRO_OTHER
Start sessions from your phone
Checking…
error: $NOT_INSTALLED
switch Start sessions from your phone: off, disabled"
  open_settings
  expect_section 20 "$missing"
  local i
  for i in 1 2; do
    sleep 4.5
    section_is "$missing" || fail "after $i more polls the section shows: $(section_now)"
  done
  # Looked up again on every refresh: installed, the record shows; gone again, the notice is back
  # over the last record.
  companion_answers 'access --json' '{"platform":"linux","remote_prompts":false,"error":null}'
  install_companion
  expect_section 15 "$INTRO_OTHER
$START_OFF
switch Start sessions from your phone: off"
  rm "$tmp/companion-bin/quorvex"
  expect_section 15 "$INTRO_OTHER
$START_OFF
error: $NOT_INSTALLED
switch Start sessions from your phone: off"
  local runs
  runs=$(companion_runs | wc -l)
  sleep 4.5
  [[ $(companion_runs | wc -l) == "$runs" ]] || fail "the removed companion still ran: $(companion_runs)"
}

# ---- alerts: posted by a computer of the signed-in user, counted in the tray, opened through the host --

companion_command=$here/../../../../tools/standins/bin/companion.mjs
# companion <account> <command> [option...]: the stand-ins' companion command acting as a computer of
# that account (each account remembers its computers in a state file of its own).
companion() {
  node "$companion_command" "${@:2}" --backend http://127.0.0.1:54321 --state-file "$tmp/companion-$1.json" \
    2> "$tmp/companion.err" || fail "companion $*: $(cat "$tmp/companion.err")"
}
# post_alert <account> [option...]: posts an alert from that account's computer.
post_alert() { companion "$1" alert "${@:2}" > /dev/null; }

# The alert row titled $1, and the controls beside it, as XPath.
row() { echo "//*[@role='button'][contains(@aria-label, ': $1. ')]"; }
row_control() { echo "$(row "$1")/../*[@aria-label='$2']"; }
row_shown() { [[ $(wd run "$session" "return document.evaluate(\"$(row "$1")\", document, null, 9, null).singleNodeValue !== null") == true ]]; }

# alerts_case: stand-ins, the driven program signed in as ann, whose computer is connected first (so
# the home screen stays put instead of opening the setup wizard), on the alerts view.
alerts_case() {
  start_standins
  start_watcher
  companion ann connect --email ann@example.com --name 'Build box' > /dev/null
  start_driver
  new_session
  sign_in_through_page ann@example.com
  wait_for_tray
  wd click "$session" "//*[@role='tab'][starts-with(., 'Alerts')]" || fail "no Alerts tab"
  page 20 'return [...document.querySelectorAll("*")].some((e) => e.textContent === "No alerts yet")' > /dev/null
  tooltip_is Quorvex || fail "tooltip with no alerts: $(tray_property ToolTip)"
}
expect_tooltip() { wait_for "$1" tooltip_is "$2" || fail "the tooltip is $(tray_property ToolTip), not '$2' within $1 s; $(page_state)"; }

# stays_archived <archived> <new> <tooltip>: archived in the backend, not only on the page: the next
# load, brought by a new alert, shows the new one and does not bring the archived one back.
stays_archived() {
  post_alert ann --label "$2"
  expect_tooltip 20 "$3"
  wait_for 10 row_shown "$2" || fail "the new alert is not shown"
  row_shown "$1" && fail "the archived alert came back"
  return 0
}

case_alerts_tray_count() {
  alerts_case
  # Another account's alert is not ann's to count.
  companion bob connect --email bob@example.com --name 'Other box' > /dev/null
  post_alert bob --label 'Not ann' --type needs_input
  post_alert ann --label 'First' --type needs_input --project quorvex
  expect_tooltip 20 'Quorvex: 1 open alert'
  # Hidden in the tray, the page goes on loading and counting.
  close_window
  expect_hidden
  post_alert ann --label 'Second' --type failed --project quorvex
  post_alert ann --label 'Third' --project site
  expect_tooltip 20 'Quorvex: 3 open alerts'
  window_hidden || fail "posting alerts showed the window"
  post_alert bob --label 'Still not ann'
  post_alert ann --label 'Fourth' --project site
  expect_tooltip 20 'Quorvex: 4 open alerts'
  tray_call Activate 10 10
  expect_visible
  row_shown Fourth && ! row_shown 'Not ann' && ! row_shown 'Still not ann' ||
    fail "the list does not show ann's alerts only: $(wd run "$session" 'return document.body.innerText')"
}

case_alerts_archive_lowers_count() {
  alerts_case
  local label
  for label in First Second Third; do post_alert ann --label "$label" --link "https://example.com/s/$label"; done
  expect_tooltip 20 'Quorvex: 3 open alerts'
  # The wide window shows the selected alert beside the list, with its own archive button (the last
  # "Archive" on the page, after the header's and the list's).
  wd click "$session" "$(row Second)" || fail "pressing the row failed"
  page 10 'return document.querySelector("[aria-label=\"Session link: https://example.com/s/Second\"]")' > /dev/null
  wd click "$session" "(//*[@role='button'][normalize-space(.)='Archive'])[last()]" || fail "no archive button beside the list"
  # At once: no load comes between (the live socket is up and the relay does not echo to the page).
  expect_tooltip 2 'Quorvex: 2 open alerts'
  row_shown Second && fail "the archived row is still shown"
  row_shown First && row_shown Third || fail "another row went: $(wd run "$session" 'return document.body.innerText')"
  stays_archived Second Fourth 'Quorvex: 3 open alerts'
}

case_tray_count_after_sign_out() {
  alerts_case
  post_alert ann --label 'First' --type needs_input
  post_alert ann --label 'Second'
  expect_tooltip 20 'Quorvex: 2 open alerts'
  wd click "$session" '[role="button"][aria-label="Settings"]' || fail "no Settings button"
  # Settings' sections fill in as their loads answer and push the button down: a click aimed before that
  # lands on whatever moved under it (once, the Dark appearance).
  page 20 'const t = document.body.textContent; return t.includes("WHERE YOU’RE SIGNED IN") && !t.includes("Loading…")' > /dev/null
  click_still '[role="button"][aria-label="Sign out"]' || fail "no Sign out button; $(page_state)"
  wait_for 20 dialog_shown 'Sign out\?' || fail "no question before signing out; $(page_state)"
  xdotool windowfocus --sync "$(dialog_window 'Sign out\?')"
  xdotool key Return
  page 20 'return location.pathname === "/sign-in" && document.querySelector("input[aria-label=Email]") !== null' > /dev/null
  expect_tooltip 10 Quorvex
  # An alert for the user who left counts nowhere.
  post_alert ann --label 'Third'
  sleep 2
  tooltip_is Quorvex || fail "the tooltip counts the signed-out user's alerts again: $(tray_property ToolTip)"
}

# rect <xpath>: the page box of that element, as "x y width height" in whole CSS pixels.
rect() {
  wd run "$session" "const r = document.evaluate(\"$1\", document, null, 9, null).singleNodeValue?.getBoundingClientRect();
    return r ? [r.x, r.y, r.width, r.height].map(Math.round).join(' ') : ''"
}
shown_at() { [[ -n $(rect "$1") ]]; }
# click_still <css>: clicks the element once its box has stayed put for half a second.
click_still() {
  local box="const r = document.querySelector('$1')?.getBoundingClientRect(); return r ? [r.x, r.y, r.width, r.height].join(' ') : ''"
  local before now
  before=$(wd run "$session" "$box")
  for _ in $(seq 40); do
    sleep 0.5
    now=$(wd run "$session" "$box")
    [[ -n $now && $now == "$before" ]] && break
    before=$now
  done
  wd click "$session" "$1"
}
# mouse_to <x> <y>: moves the real X pointer to that point of the page. Where the page lies on the
# screen is learnt once, from where the page sees a first move land.
mouse_to() {
  if [[ -z ${page_origin:-} ]]; then
    wd run "$session" 'addEventListener("pointermove", (e) => { window.__lastMove = [e.clientX, e.clientY]; }); return 1' > /dev/null
    xdotool mousemove 300 300
    local sx sy
    read -r sx sy <<< "$(page 5 'return window.__lastMove?.map(Math.round).join(" ")')"
    page_origin="$((300 - sx)) $((300 - sy))"
  fi
  local ox oy
  read -r ox oy <<< "$page_origin"
  xdotool mousemove $(($1 + ox)) $(($2 + oy))
}

case_alerts_hover_archive() {
  alerts_case
  post_alert ann --label Stays
  post_alert ann --label Hovered
  expect_tooltip 20 'Quorvex: 2 open alerts'
  local x y width height
  read -r x y width height <<< "$(rect "$(row Hovered)")"
  [[ -n $x ]] || fail "no row 'Hovered'"
  # The row's own action shows while a real mouse is over it, and a real click on it archives the alert:
  # the swipe container's pointer capture between press and release must not take the hover away.
  mouse_to $((x + width / 2)) $((y + height / 2))
  local action
  action=$(row_control Hovered Archive)
  wait_for 5 shown_at "$action" || fail "no hover action over the row"
  read -r x y width height <<< "$(rect "$action")"
  mouse_to $((x + width / 2)) $((y + height / 2))
  xdotool click 1
  expect_tooltip 2 'Quorvex: 1 open alert'
  row_shown Hovered && fail "the archived row is still shown"
  row_shown Stays || fail "the other row went: $(wd run "$session" 'return document.body.innerText')"
  # A click on the other card ends a capture the same way; leaving that row afterwards still hides its action.
  read -r x y width height <<< "$(rect "$(row Stays)")"
  mouse_to $((x + width / 2)) $((y + height - 10))
  wait_for 5 shown_at "$(row_control Stays Archive)" || fail "no hover action over the other row"
  xdotool click 1
  mouse_to 5 5
  wait_for 5 eval '! shown_at "$(row_control Stays Archive)"' || fail "the hover action stayed after the mouse left"
  stays_archived Hovered Later 'Quorvex: 2 open alerts'
}

case_alerts_session_link() {
  # The fixture handler also takes claude links, so the host answers that the Claude application is
  # installed: its web session links open as claude links, other web links as they are.
  fake_browser claude
  alerts_case
  post_alert ann --label 'Web session' --link 'https://claude.ai/code/cse_e2eLink01?tab=1'
  post_alert ann --label 'Other session' --link 'https://example.com/sessions/42?view=log'
  expect_tooltip 20 'Quorvex: 2 open alerts'
  wd click "$session" "$(row_control 'Web session' 'Open session')" || fail "no open button on the row"
  wait_for 10 test -s "$tmp/opened" || fail "nothing was opened; stderr: $(cat "$tmp"/*.err)"
  wd click "$session" "$(row_control 'Other session' 'Open session')" || fail "no open button on the other row"
  wait_for 10 grep -q example.com "$tmp/opened" || fail "the other link was not opened: $(cat "$tmp/opened")"
  sleep 1
  [[ $(cat "$tmp/opened") == $'claude://code/cse_e2eLink01\nhttps://example.com/sessions/42?view=log' ]] ||
    fail "opened: $(cat "$tmp/opened")"
  on_app_page || fail "the window left the app's page"
}

# ---- the checklist reordered from the keyboard: real X key events into the page -------------------

standins_dir=$here/../../../../tools/standins
# stored_orders <email>: that user's orders in the stand-ins' database, as "projects: a,b items: x,y"
# with the items by title.
stored_orders() {
  (cd "$standins_dir" && node -e '
    const db = new (require("better-sqlite3"))(process.argv[1], { readonly: true });
    const user = db.prepare("SELECT id FROM users WHERE email = ?").get(process.argv[2]);
    const row = user && db.prepare("SELECT projects, items FROM checklist_orders WHERE user_id = ?").get(user.id);
    const title = db.prepare("SELECT title FROM checklist_items WHERE id = ?");
    const items = JSON.parse(row?.items ?? "[]").map((id) => title.get(id)?.title ?? id);
    console.log(`projects: ${JSON.parse(row?.projects ?? "[]").join()} items: ${items.join()}`);' "$QUORVEX_E2E_STANDINS_DB" "$1")
}
orders_are() { [[ $(stored_orders ann@example.com) == "$1" ]]; }
expect_orders() { wait_for 10 orders_are "$1" || fail "stored: $(stored_orders ann@example.com), not: $1; $(page_state)"; }

focused_label() { wd run "$session" 'return document.activeElement?.getAttribute("aria-label") ?? ""'; }
# key_to <label> <key>: presses the key (Tab, shift+Tab) in the window until the element labelled so has the focus.
key_to() {
  local i
  for ((i = 0; i < 40; i++)); do
    xdotool key --clearmodifiers "$2"
    [[ $(focused_label) == "$1" ]] && return 0
  done
  fail "$2 never reached '$1'; the focus is on '$(focused_label)'"
}
shows_text() { [[ $(wd run "$session" "return [...document.querySelectorAll('*')].some((e) => e.textContent === '$1' && e.offsetParent !== null)") == true ]]; }
expect_text() { wait_for 10 shows_text "$1" || fail "'$1' is not shown; $(page_state)"; }
spoken() { wd run "$session" 'return document.querySelector("[aria-live=polite][aria-atomic=true]")?.textContent ?? ""'; }
spoken_is() { [[ $(spoken) == "$1" ]]; }
# press_move <keys> <undo bar text> <new place>: the move is saved (its undo entry is made once the
# backend answered), read out, and the focus stays on the moved entry.
press_move() {
  xdotool key --clearmodifiers "$1"
  expect_text "$2"
  [[ $(focused_label) == "$3" ]] || fail "after $1 the focus is on '$(focused_label)', not '$3'"
  wait_for 5 spoken_is "$3" || fail "the live region says '$(spoken)', not '$3'"
}
# click_search: a real click into the checklist's search field, where the Tab presses start.
click_search() {
  local x y width height
  xdotool windowfocus --sync "$(window_id)"
  read -r x y width height <<< "$(rect "//input[@aria-label='Search the checklist']")"
  [[ -n $x ]] || fail "no search field; $(page_state)"
  mouse_to $((x + width / 2)) $((y + height / 2))
  xdotool click 1
  wait_for 5 eval '[[ $(focused_label) == "Search the checklist" ]]' || fail "the click did not focus the search field"
}
reload_page() {
  wd run "$session" 'setTimeout(() => location.reload(), 0); return 1' > /dev/null
  sleep 1
  page 30 'return document.querySelector("[aria-label=\"web, project 1 of 2\"], [aria-label=\"api, project 1 of 2\"]") !== null' > /dev/null
}

case_checklist_keyboard_moves() {
  export QUORVEX_E2E_STANDINS_DB=$tmp/standins.sqlite
  start_standins
  start_watcher
  companion ann connect --email ann@example.com --name 'Build box' > /dev/null
  local title
  companion ann item --title 'Rate limits' --project api > /dev/null
  for title in Header Footer Login; do companion ann item --title "$title" --project web > /dev/null; done
  start_driver
  new_session
  sign_in_through_page ann@example.com
  wait_for_tray
  page 20 'return document.querySelector("[aria-label=\"Header, priority 1 of 3\"]") !== null' > /dev/null
  expect_visible

  click_search
  key_to 'Header, priority 1 of 3' Tab
  press_move alt+Down 'Moved “Header” to #2' 'Header, priority 2 of 3'
  expect_orders 'projects:  items: Footer,Header,Login'
  key_to 'api, project 1 of 2' shift+Tab
  press_move alt+Down 'Moved api to place 2' 'api, project 2 of 2'
  expect_orders 'projects: web,api items: Footer,Header,Login'

  # Kept by the backend: the page shows them again after a reload.
  reload_page
  page 10 'return document.querySelector("[aria-label=\"Header, priority 2 of 3\"]") !== null' > /dev/null
  page 10 'return document.querySelector("[aria-label=\"web, project 1 of 2\"]") !== null' > /dev/null

  # Once more, then Ctrl+Z from the keyboard puts it back.
  click_search
  key_to 'Header, priority 2 of 3' Tab
  press_move alt+Down 'Moved “Header” to #3' 'Header, priority 3 of 3'
  expect_orders 'projects: web,api items: Footer,Login,Header'
  xdotool key --clearmodifiers ctrl+z
  expect_text 'Undone: Moved “Header” to #3'
  expect_orders 'projects: web,api items: Footer,Header,Login'
  reload_page
  page 10 'return document.querySelector("[aria-label=\"Header, priority 2 of 3\"]") !== null' > /dev/null
  expect_orders 'projects: web,api items: Footer,Header,Login'
}

"case_$case_name"
echo "PASS [$case_name]"
