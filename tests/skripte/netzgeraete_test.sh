#!/usr/bin/env bash
# Finding printers and scanners, in a network namespace of its own (never
# a real network): a private D-Bus and Avahi on the loopback; three IPP
# printers (PDF and JPEG, JPEG, PNG) that announce themselves; a scanner
# announced with avahi-publish whose eSCL front is a tiny HTTP responder;
# the machine's own address 10.77.0.5 and, at 10.77.0.23, the PDF printer
# on port 631 and the scanner on port 80 for the subnet probe.
#
#   netzgeraete_test.sh TEST_PROGRAMM
#
# Every service is stopped by its PID on every path; every wait is bounded.
# Without root rights for a network namespace the test is skipped (77).
set -u
programm="${1:?test program}"

if [ "${VELMOR_NETZ_NAMENSRAUM:-}" != 1 ]; then
  for werkzeug in unshare ip ippeveprinter ipptool avahi-daemon avahi-publish avahi-browse dbus-daemon dbus-send python3; do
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
    for log in "$w"/*.log; do echo "--- $log ---"; tail -n 20 "$log"; done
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
# The machine's own address and a neighbour in the same /24, both on the
# loopback: the subnet probe finds the neighbour and nothing else.
ip addr add 10.77.0.5/32 dev lo
ip addr add 10.77.0.23/32 dev lo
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

# Each printer keeps its jobs to itself; only its announcement matters here.
for drucker in "8631 application/pdf,image/jpeg PDFJPEG" "8632 image/jpeg JPEG" "8633 image/png PNG"; do
  set -- $drucker
  mkdir -p "$w/ablage$1"
  ippeveprinter -k -c /bin/true -s 60,60 -d "$w/ablage$1" -f "$2" -p "$1" -n localhost \
    -m "Velmor $3" "Drucker$3" > "$w/ipp$1.log" 2>&1 &
  pids+=($!)
done
for port in 8631 8632 8633; do
  warten 100 ipptool -q "ipp://localhost:$port/ipp/print" get-printer-attributes.test || exit 1
done

# The neighbour's services: the PDF printer relayed to 10.77.0.23:631, the
# scanner's capabilities on 10.77.0.23:80 and (for its announcement) on
# port 8080, and an ordinary web page on the own address's port 80.
cat > "$w/dienste.py" <<'EOF'
import asyncio

FAEHIGKEITEN = (b'<?xml version="1.0" encoding="UTF-8"?>'
                b'<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03"'
                b' xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm"><pwg:Version>2.63</pwg:Version>'
                b'<pwg:MakeAndModel>Velmor Scanner S1</pwg:MakeAndModel>'
                b'<scan:Platen/></scan:ScannerCapabilities>')


async def http(leser, schreiber):
    try:
        kopf = await asyncio.wait_for(leser.readuntil(b'\r\n\r\n'), 5)
        pfad = kopf.split(b' ')[1]
        if schreiber.get_extra_info('sockname')[0] == '10.77.0.5':
            status, art, koerper = b'200 OK', b'text/html', b'<html><body>Willkommen</body></html>'
        elif pfad == b'/eSCL/ScannerCapabilities':
            status, art, koerper = b'200 OK', b'text/xml', FAEHIGKEITEN
        else:
            status, art, koerper = b'404 Not Found', b'text/plain', b''
        schreiber.write(b'HTTP/1.1 ' + status + b'\r\nContent-Type: ' + art + b'\r\nContent-Length: '
                        + str(len(koerper)).encode() + b'\r\nConnection: close\r\n\r\n' + koerper)
        await schreiber.drain()
    except Exception:
        pass
    schreiber.close()


async def leiten(von, nach):
    try:
        while daten := await von.read(65536):
            nach.write(daten)
            await nach.drain()
    except Exception:
        pass
    nach.close()


async def weiter(leser, schreiber):
    try:
        leser2, schreiber2 = await asyncio.open_connection('127.0.0.1', 8631)
    except Exception:
        schreiber.close()
        return
    await asyncio.gather(leiten(leser, schreiber2), leiten(leser2, schreiber))


async def haupt():
    server = [await asyncio.start_server(http, '0.0.0.0', 8080),
              await asyncio.start_server(http, '10.77.0.23', 80),
              await asyncio.start_server(http, '10.77.0.5', 80),
              await asyncio.start_server(weiter, '10.77.0.23', 631)]
    print('bereit', flush=True)
    await asyncio.Event().wait()

asyncio.run(haupt())
EOF
python3 "$w/dienste.py" > "$w/dienste.log" 2>&1 &
pids+=($!)
warten 100 grep -q bereit "$w/dienste.log" || exit 1
avahi-publish -s "Velmor Scan" _uscan._tcp 8080 "rs=eSCL" "ty=Velmor Testscanner" > "$w/publish.log" 2>&1 &
pids+=($!)
warten 100 sh -c 'avahi-browse -rtp _uscan._tcp | grep -q "^=.*Velmor"' || exit 1
warten 100 sh -c '[ "$(avahi-browse -rtp _ipp._tcp | grep -c "^=")" -ge 3 ]' || exit 1

export VELMOR_TEST_NETZ=1
export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 QT_ENABLE_HIGHDPI_SCALING=0
timeout 300 "$programm" --gtest_filter='NetzgeraeteEcht.*'
