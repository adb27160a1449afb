# Shared by the test scripts that start network services in a network
# namespace of their own with the loopback only (sourced, not run).

# Runs the calling script again inside `unshare -n -m` (root or sudo
# needed) with the variable named $1 set to 1; gives back at once when it is
# set (already inside). Exits 77, the skip code, when one of the tools after
# $1 or the rights are missing. The script's arguments follow "--".
namensraum_betreten() {
  local kennung="$1"; shift
  [ "${!kennung:-}" = 1 ] && return 0
  command -v unshare >/dev/null 2>&1 || { echo "SKIP: unshare fehlt"; exit 77; }
  while [ "$1" != -- ]; do
    if ! command -v "$1" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$1" ]; then
      echo "SKIP: $1 fehlt (scripts/pakete.txt)"; exit 77
    fi
    shift
  done
  shift
  local vorsatz=()
  if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then vorsatz=(sudo -n -E); else
      echo "SKIP: ein eigener Netzwerk-Namensraum braucht root oder sudo"; exit 77
    fi
  fi
  if ! "${vorsatz[@]}" unshare -n -m --propagation private true 2>/dev/null; then
    echo "SKIP: unshare -n -m ist hier nicht erlaubt"; exit 77
  fi
  exec "${vorsatz[@]}" env "$kennung=1" PATH="$PATH:/usr/sbin" \
    unshare -n -m --propagation private bash "$0" "$@"
}

# Inside: the working folder $w (named after $1), the list `pids` of
# services, stopped by PID in reverse order on every path (a failure first
# calls the script's `protokolle_zeigen`), and the loopback up.
namensraum_einrichten() {
  w="$(mktemp -d "/tmp/$1.XXXXXX")"
  chmod 755 "$w"
  pids=()
  trap namensraum_aufraeumen EXIT
  trap 'exit 1' INT TERM
  ip link set lo up
}

namensraum_aufraeumen() {
  local code=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[$i]}" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  [ "$code" -ne 0 ] && protokolle_zeigen
  rm -rf "$w"
  exit "$code"
}

# Waits up to $1 tenths of a second for the command after it (a start
# that must come gets ten minutes: only a hung one takes that long).
warten() {
  local n="$1"; shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "FAIL: gewartet auf: $*"; return 1
}

# A private system D-Bus and Avahi on the loopback, through which IPP
# printers announce themselves (ippeveprinter does not start without).
dbus_und_avahi() {
  # Avahi keeps its PID file in a fixed place: a private one in this namespace.
  mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon
  cat > "$w/dbus.conf" <<EOF2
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
EOF2
  dbus-daemon --config-file="$w/dbus.conf" --nofork --nopidfile > "$w/dbus.log" 2>&1 &
  pids+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$w/dbus.sock"
  warten 6000 test -S "$w/dbus.sock" || return 1
  cat > "$w/avahi.conf" <<EOF2
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
ratelimit-interval-usec=0
[publish]
publish-workstation=no
publish-hinfo=no
EOF2
  avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title -f "$w/avahi.conf" > "$w/avahi.log" 2>&1 &
  pids+=($!)
  # Running, not only on the bus: a service registered while the daemon
  # still probes its host name is dropped when the probe meets a conflict,
  # and ippeveprinter does not register again.
  warten 6000 sh -c 'dbus-send --system --print-reply --dest=org.freedesktop.Avahi / \
    org.freedesktop.Avahi.Server.GetState | grep -q "int32 2"'
}
