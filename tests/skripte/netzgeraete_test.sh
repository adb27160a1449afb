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

. "$(dirname "$0")/namensraum.sh"
namensraum_betreten VELMOR_NETZ_NAMENSRAUM ip avahi-daemon dbus-daemon dbus-send ippeveprinter ipptool avahi-publish \
  avahi-browse python3 openssl -- "$@"

# ---- inside the namespace ------------------------------------------------------
protokolle_zeigen() {
  for log in "$w"/*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log") ---"; tail -n 30 "$log"; }
  done
}
namensraum_einrichten velmor-netz

# The machine's own address and a neighbour in the same /24, both on the
# loopback: the subnet probe finds the neighbour and nothing else. They are
# there before Avahi starts: added while it ran, they made it announce its
# host name anew, meet its own records as a conflict and drop the printers
# registered meanwhile.
ip addr add 10.77.0.5/32 dev lo
ip addr add 10.77.0.23/32 dev lo
dbus_und_avahi || exit 1

# Each printer keeps its jobs to itself; only its announcement matters here.
for drucker in "8631 application/pdf,image/jpeg PDFJPEG" "8632 image/jpeg JPEG" "8633 image/png PNG"; do
  set -- $drucker
  mkdir -p "$w/ablage$1"
  ippeveprinter -k -c /bin/true -s 60,60 -d "$w/ablage$1" -f "$2" -p "$1" -n localhost \
    -m "Velmor $3" "Drucker$3" > "$w/ipp$1.log" 2>&1 &
  pids+=($!)
done
for port in 8631 8632 8633; do
  warten 6000 ipptool -q "ipp://localhost:$port/ipp/print" get-printer-attributes.test || exit 1
done

# The neighbour's services: the PDF printer relayed to 10.77.0.23:631, the
# scanner's capabilities on 10.77.0.23:80 and (for its announcement) on
# port 8080; on the own address an ordinary web page on port 80 and the
# capabilities over TLS, with a certificate of its own, on port 443.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=scanner -keyout "$w/schluessel.pem" \
  -out "$w/zertifikat.pem" > "$w/openssl.log" 2>&1 || exit 1
cat > "$w/dienste.py" <<'EOF'
import asyncio
import ssl
import sys

FAEHIGKEITEN = (b'<?xml version="1.0" encoding="UTF-8"?>'
                b'<scan:ScannerCapabilities xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03"'
                b' xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm"><pwg:Version>2.63</pwg:Version>'
                b'<pwg:MakeAndModel>Velmor Scanner S1</pwg:MakeAndModel>'
                b'<scan:Platen/></scan:ScannerCapabilities>')


async def http(leser, schreiber):
    try:
        kopf = await asyncio.wait_for(leser.readuntil(b'\r\n\r\n'), 5)
        pfad = kopf.split(b' ')[1]
        if schreiber.get_extra_info('sockname')[:2] == ('10.77.0.5', 80):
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
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(sys.argv[1], sys.argv[2])
    server = [await asyncio.start_server(http, '10.77.0.5', 443, ssl=tls),
              await asyncio.start_server(http, '0.0.0.0', 8080),
              await asyncio.start_server(http, '10.77.0.23', 80),
              await asyncio.start_server(http, '10.77.0.5', 80),
              await asyncio.start_server(weiter, '10.77.0.23', 631)]
    print('bereit', flush=True)
    await asyncio.Event().wait()

asyncio.run(haupt())
EOF
python3 "$w/dienste.py" "$w/zertifikat.pem" "$w/schluessel.pem" > "$w/dienste.log" 2>&1 &
pids+=($!)
warten 6000 grep -q bereit "$w/dienste.log" || exit 1
avahi-publish -s "Velmor Scan" _uscan._tcp 8080 "rs=eSCL" "ty=Velmor Testscanner" > "$w/publish.log" 2>&1 &
pids+=($!)
warten 6000 sh -c 'avahi-browse -rtp _uscan._tcp | grep -q "^=.*Velmor"' || exit 1
warten 6000 sh -c '[ "$(avahi-browse -rtp _ipp._tcp | grep -c "^=")" -ge 3 ]' || exit 1

export VELMOR_TEST_NETZ=1
export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 QT_ENABLE_HIGHDPI_SCALING=0
timeout 3000 "$programm" --gtest_filter="${VELMOR_NETZ_FILTER:-NetzgeraeteEcht.*}"
