#!/usr/bin/env bash
# Installs what is missing, builds the release variant (only when the checkout changed since
# the last build made here) and starts the main program TavistoUx in its program folder, so a
# script's relative paths name the folder's files. With a writer attached (a hidraw node of a
# writer, or a serial port mapped in the program's configuration) the program starts as it
# is. Otherwise a demonstration station starts around it: one simulated writer, the test
# server with the sample programs, and a program folder of its own with its own settings and
# state, all stopped and removed when the program ends. The helpers and the program also end
# when this script is killed; what such a run left behind goes at the next start.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "TavistoUx needs a display: start it in a desktop session (DISPLAY or WAYLAND_DISPLAY is not set)." >&2
  echo "Without a display, 'bash scripts/test.sh' builds everything and runs the tests." >&2
  exit 1
fi

bin=build-release/bin
tools=build-release/tools
built=build-release/.run-built

# Up to date: the last build made here succeeded and no file of the checkout is newer. Files
# are only looked at, so a start on an up-to-date build opens the window at once.
build_up_to_date() {
  [ -f "$built" ] && [ -x "$bin/TavistoUx" ] &&
    [ -z "$(find . \( -path ./.git -o -path './build*' \) -prune -o -newer "$built" -print -quit)" ]
}
if ! build_up_to_date; then
  # Stamped as the build starts: a file changed while it runs is newer and builds next time.
  mkdir -p build-release
  touch "$built.new"
  bash scripts/build.sh release
  mv "$built.new" "$built"
fi

# The writers the program recognises, as hidraw reports them (bus:vendor:product).
writer_attached() {
  local uevent id
  for uevent in /sys/class/hidraw/*/device/uevent; do
    [ -r "$uevent" ] || continue
    id=$(sed -n 's/^HID_ID=//p' "$uevent" | tr '[:lower:]' '[:upper:]')
    case "$id" in
      *:00000483:00005751 | *:00000484:00005753 | *:00000484:00005752) return 0 ;;
    esac
  done
  # A serial writer: a port of the [ComPorts] section that names an existing device.
  local devices device
  devices=$(awk -F= '/^[ \t]*\[/ { section = tolower($0) ~ /^[ \t]*\[comports\]/; next }
                     section && tolower($1) ~ /^[ \t]*com[0-9]+[ \t]*$/ { gsub(/^[ \t]+|[ \t]+$/, "", $2); print $2 }' \
    "$bin/config/config.txt" 2>/dev/null || true)
  for device in $devices; do
    [ -e "$device" ] && return 0
  done
  return 1
}

if writer_attached; then
  cd "$bin"
  exec ./TavistoUx "$@"
fi

# ---- the demonstration station
demos=${TMPDIR:-/tmp}

# Runs the command in place of the calling subshell (start it with &) as a child of this
# script that gets SIGTERM when the script ends, however it ends, SIGKILL included: the
# kernel's parent-death signal, set before the command starts. A script already gone by then
# is seen by the command's parent id, and the command does not start.
start_child() {
  exec setpriv --pdeathsig TERM -- bash -c '[ "$PPID" = "$0" ] && exec "$@"' "$$" "$@"
}

# Each run holds a lock on its folder's owner.lock, and so does every process it started (they
# inherit it); a lock nobody holds is a run that is over, whose folder may go.
remove_abandoned_demos() {
  local lock
  for lock in "$demos"/velmora-demo.*/owner.lock; do
    [ -f "$lock" ] && [ -O "$lock" ] && [ -O "${lock%/*}" ] && [ ! -L "${lock%/*}" ] || continue
    flock -n "$lock" rm -rf -- "${lock%/*}" 2>/dev/null || true
  done
}
remove_abandoned_demos

demo=$(mktemp -d "$demos/velmora-demo.XXXXXX")
chmod 700 "$demo"
# Locked before it has its name, so no other start ever sees this run's lock free.
exec 9>"$demo/owner.lock.new"
flock -n 9
mv "$demo/owner.lock.new" "$demo/owner.lock"
sim_pid=""
server_pid=""
program_pid=""
# A helper that ends with a failure status must not stop the rest of the clean-up.
cleanup() {
  set +e
  for pid in "$program_pid" "$sim_pid" "$server_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mkdir -p "$demo/sim" "$demo/home" "$demo/config" "$demo/state" "$demo/files/firmware/04.20"
cp -a "$bin/." "$demo/home/"
rm -f "$demo/home/writersim"
cp -a scripts/demo/files/. "$demo/files/"
cp -a data/MCU8/firmdata/04.20/. "$demo/files/firmware/04.20/"

TAVISTO_SIM_DIR="$demo/sim" start_child "$bin/writersim" --hid 0483:5751:demo1 >"$demo/writersim.log" 2>&1 &
sim_pid=$!
start_child "$tools/pmserver" --port 0 --catalogue scripts/demo/catalogue.json --files "$demo/files" \
  >"$demo/pmserver.log" 2>&1 &
server_pid=$!

url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^pmserver: listening on //p' "$demo/pmserver.log")
  [ -n "$url" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    cat "$demo/pmserver.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$url" ] || ! kill -0 "$sim_pid" 2>/dev/null; then
  echo "The demonstration station did not start:" >&2
  cat "$demo/pmserver.log" "$demo/writersim.log" >&2
  exit 1
fi

# The demo's server, and only the simulated writer: no serial port of this machine is probed.
# The demo's server speaks plain http, so its firmware is let through.
config="$demo/home/config/config.txt"
sed -i "s|^HomeURL=.*|HomeURL=$url\nAllowHttpFirmware=1|" "$config"
printf '\n[ComPorts]\nNote=demonstration: mapped ports only\n' >>"$config"

echo "Demonstration station: a simulated writer and the test server at $url"
echo "Server account: demo, password demo123"
(
  cd "$demo/home"
  export TAVISTO_HOME="$demo/home" TAVISTO_SIM_DIR="$demo/sim" XDG_CONFIG_HOME="$demo/config" \
    XDG_STATE_HOME="$demo/state"
  start_child ./TavistoUx "$@"
) &
program_pid=$!
# In the background and waited for, so a signal to this script is handled at once.
status=0
wait "$program_pid" || status=$?
program_pid=""
exit "$status"
