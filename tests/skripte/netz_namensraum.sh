# Sourced by the test scripts whose services need a network of their own:
# enters a network and mount namespace (as root, or through sudo), and
# there brings up the loopback with a private D-Bus and an Avahi on it.
#
#   werkzeuge="ippeveprinter ipptool"   # further tools the script needs
#   . "$(dirname "$0")/netz_namensraum.sh"
#
# Afterwards, inside the namespace: $w (a temporary folder, removed at the
# end), pids (services to stop by PID on every path; add each one started),
# and `warten N COMMAND`. Without the rights for a namespace the script
# ends here with 77 (skipped).

if [ "${VELMOR_NETZ_NAMENSRAUM:-}" != 1 ]; then
  for werkzeug in unshare ip avahi-daemon dbus-daemon dbus-send ${werkzeuge:-}; do
    if ! command -v "$werkzeug" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$werkzeug" ]; then
      echo "SKIP: $werkzeug fehlt (scripts/pakete.txt)"; exit 77
    fi
  done
  vorsatz=()
  if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then vorsatz=(sudo -n -E); else
      echo "SKIP: ein eigener Netzwerk-Namensraum braucht root oder sudo"; exit 77
    fi
  fi
  if ! "${vorsatz[@]}" unshare -n -m --propagation private true 2>/dev/null; then
    echo "SKIP: unshare -n -m ist hier nicht erlaubt"; exit 77
  fi
  exec "${vorsatz[@]}" env VELMOR_NETZ_NAMENSRAUM=1 PATH="$PATH:/usr/sbin" \
    unshare -n -m --propagation private bash "$0" "$@"
fi

# ---- inside the namespace ------------------------------------------------------
w="$(mktemp -d /tmp/velmor-netz.XXXXXX)"
chmod 755 "$w"
pids=()
aufraeumen() {
  local code=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  if [ "$code" -ne 0 ]; then
    for log in "$w"/*.log "$w"/log/*_log; do
      [ -f "$log" ] && { echo "--- $(basename "$log") ---"; tail -n 30 "$log"; }
    done
  fi
  rm -rf "$w"
  exit "$code"
}
trap aufraeumen EXIT
trap 'exit 1' INT TERM

# Waits up to $1 tenths of a second for the command after it.
warten() {
  local n="$1"; shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "FAIL: gewartet auf: $*"; return 1
}

ip link set lo up
# Avahi keeps its PID file in a fixed place: a private one in this namespace.
mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon

cat > "$w/dbus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$w/dbus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$w/dbus.conf" --nofork --nopidfile > "$w/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$w/dbus.sock"
warten 50 test -S "$w/dbus.sock" || exit 1

cat > "$w/avahi.conf" <<EOF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
ratelimit-interval-usec=0
[publish]
publish-workstation=no
publish-hinfo=no
EOF
avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$w/avahi.conf" > "$w/avahi.log" 2>&1 &
pids+=($!)
warten 100 dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetVersionString || exit 1
