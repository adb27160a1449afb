#!/usr/bin/env bash
# Network print jobs to real IPP printers, in a network namespace of its
# own with the loopback only: three `ippeveprinter`s keep every document
# they receive, one taking PDF and JPEG, one JPEG only, one PNG only. They
# announce themselves through a private D-Bus and Avahi, without which they
# do not start. The tests NetzdruckEcht.* of the printing data tests send to
# them and read the kept files back.
#
#   netzdruck_test.sh TEST_PROGRAMM [FILTER]
#   netzdruck_test.sh build/bin/bench_netzdruck --bench
#
# Every printer is stopped by its PID on every path; every wait is bounded.
# Without root rights for a network namespace the test is skipped (77).
set -u
programm="${1:?test program}"
filter="${2:-NetzdruckEcht.*}"

if [ "${VELMOR_NETZDRUCK_NAMENSRAUM:-}" != 1 ]; then
  for werkzeug in unshare ippeveprinter ipptool avahi-daemon dbus-daemon dbus-send; do
    command -v "$werkzeug" >/dev/null 2>&1 || [ -x "/usr/sbin/$werkzeug" ] || { echo "SKIP: $werkzeug fehlt (scripts/pakete.txt)"; exit 77; }
  done
  [ -f /usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf ] ||
    { echo "SKIP: texlive-en.pdf fehlt (scripts/pakete.txt)"; exit 77; }
  vorsatz=()
  if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then vorsatz=(sudo -n -E); else
      echo "SKIP: ein eigener Netzwerk-Namensraum braucht root oder sudo"; exit 77
    fi
  fi
  if ! "${vorsatz[@]}" unshare -n -m --propagation private true 2>/dev/null; then
    echo "SKIP: unshare -n -m ist hier nicht erlaubt"; exit 77
  fi
  exec "${vorsatz[@]}" env VELMOR_NETZDRUCK_NAMENSRAUM=1 PATH="$PATH:/usr/sbin" \
    unshare -n -m --propagation private bash "$0" "$@"
fi

# ---- inside the namespace ------------------------------------------------------
w="$(mktemp -d /tmp/velmor-netzdruck.XXXXXX)"
chmod 755 "$w"
pids=()
aufraeumen() {
  local code=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  if [ "$code" -ne 0 ]; then
    for log in "$w"/*.log; do echo "--- $log ---"; tail -n 20 "$log"; done
  fi
  rm -rf "$w"
  exit "$code"
}
trap aufraeumen EXIT
trap 'exit 1' INT TERM

warten() {
  local n="$1"; shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "FAIL: gewartet auf: $*"; return 1
}

ip link set lo up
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
warten 50 test -S "$w/dbus.sock" || exit 1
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
warten 100 dbus-send --system --print-reply --dest=org.freedesktop.Avahi / \
  org.freedesktop.Avahi.Server.GetVersionString || exit 1

# name port formats; a command per job makes the printer finish at once.
drucker() {
  local name="$1" port="$2" formate="$3"
  mkdir -p "$w/$name"
  chmod 777 "$w/$name"
  ippeveprinter -k -c /bin/true -d "$w/$name" -f "$formate" -p "$port" -n localhost \
    -m "Velmor $name" "Velmor$name" > "$w/$name.log" 2>&1 &
  pids+=($!)
  warten 100 ipptool -q "ipp://localhost:$port/ipp/print" get-printer-attributes.test || exit 1
  export "VELMOR_NETZ_$name=ipp://localhost:$port/ipp/print" "VELMOR_NETZ_${name}_ABLAGE=$w/$name"
}
drucker PDF 8641 application/pdf,image/jpeg
drucker JPEG 8642 image/jpeg
drucker PNG 8643 image/png

export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 QT_ENABLE_HIGHDPI_SCALING=0
if [ "$filter" = --bench ]; then
  timeout 600 "$programm"
else
  timeout 600 "$programm" --gtest_filter="$filter"
fi
