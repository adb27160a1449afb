#!/usr/bin/env bash
# Printing through a real CUPS, in a network namespace of its own: a private
# D-Bus and Avahi on the loopback (the IPP printer announces itself over
# DNS-SD), `ippeveprinter` keeping every document it receives, and a
# private cupsd with a driverless queue to it. The host tests of real
# printing (DruckEcht.*) then print through it and read the documents back.
#
#   drucken_test.sh TEST_PROGRAMM [--messen]
#
# VELMOR_DRUCK_FILTER picks other tests of the program (the IPP client's
# IppEcht.* of the printing data tests).
#
# Every service is stopped by its PID on every path; every wait is bounded.
# Without root rights for a network namespace the test is skipped (77).
set -u
programm="${1:?test program}"
messen="${2:-}"

. "$(dirname "$0")/namensraum.sh"
namensraum_betreten VELMOR_DRUCK_NAMENSRAUM cupsd lpadmin lpstat ippeveprinter avahi-daemon dbus-daemon dbus-send \
  pdfinfo pdftoppm -- "$@"

# ---- inside the namespace ------------------------------------------------------
protokolle_zeigen() {
  [ -d "$w/log" ] || return 0
  echo "--- cupsd ---"; tail -n 30 "$w/log/error_log" 2>/dev/null
  echo "--- ippeveprinter ---"; tail -n 30 "$w/ipp.log" 2>/dev/null
}
namensraum_einrichten velmor-druck
dbus_und_avahi || exit 1

mkdir -p "$w/ablage"
chmod 777 "$w/ablage"
# A command per job makes the printer finish at once instead of pretending
# to print for several seconds.
ippeveprinter -k -2 -c /bin/true -s 60,60 -d "$w/ablage" -f application/pdf -p 8631 -n localhost \
  -m "Velmor Testdrucker" Testdrucker > "$w/ipp.log" 2>&1 &
pids+=($!)
# A second printer that prints no colour (no colour speed): color-supported false.
ippeveprinter -k -2 -c /bin/true -s 60,0 -d "$w/ablage" -f application/pdf -p 8632 -n localhost \
  -m "Velmor Graudrucker" Graudrucker > "$w/ipp-grau.log" 2>&1 &
pids+=($!)
warten 6000 ipptool -q ipp://localhost:8631/ipp/print get-printer-attributes.test || exit 1
warten 6000 ipptool -q ipp://localhost:8632/ipp/print get-printer-attributes.test || exit 1

mkdir -p "$w/etc/ppd" "$w/spool/tmp" "$w/cache" "$w/state" "$w/log"
chmod -R 755 "$w/etc" "$w/cache" "$w/state" "$w/log"
cat > "$w/etc/cups-files.conf" <<EOF
User lp
Group lp
SystemGroup root
ServerRoot $w/etc
RequestRoot $w/spool
TempDir $w/spool/tmp
CacheDir $w/cache
StateDir $w/state
DataDir /usr/share/cups
ServerBin /usr/lib/cups
AccessLog $w/log/access_log
ErrorLog $w/log/error_log
PageLog $w/log/page_log
FileDevice No
EOF
cat > "$w/etc/cupsd.conf" <<EOF
Listen $w/cups.sock
Browsing No
WebInterface No
LogLevel info
DefaultAuthType None
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOF
# The driverless queue's documents go to the printer as they are: PDF.
cp /usr/share/cups/mime/mime.types "$w/etc/" 2>/dev/null
echo 'application/pdf application/vnd.cups-pdf 0 -' > "$w/etc/velmor.convs"
cupsd -f -c "$w/etc/cupsd.conf" -s "$w/etc/cups-files.conf" > "$w/cupsd.out" 2>&1 &
pids+=($!)
cupsd_pid=$!
export CUPS_SERVER="$w/cups.sock"
warten 6000 lpstat -r || exit 1
# The driverless queue asks the printer for its attributes; a printer that
# has only just come up may not answer the first time.
eingerichtet=0
for _ in $(seq 120); do
  if lpadmin -p Testdrucker -E -v ipp://localhost:8631/ipp/print -m everywhere; then eingerichtet=1; break; fi
  sleep 0.5
done
[ "$eingerichtet" = 1 ] || { echo "FAIL: lpadmin"; exit 1; }
lpadmin -d Testdrucker
for _ in $(seq 120); do
  if lpadmin -p Graudrucker -E -v ipp://localhost:8632/ipp/print -m everywhere; then break; fi
  sleep 0.5
done
warten 100 sh -c 'lpstat -p Testdrucker | grep -q "is idle\|ist frei\|inaktiv\|idle"' || true

export VELMOR_TEST_CUPSD_PID="$cupsd_pid" VELMOR_TEST_DRUCKER=Testdrucker VELMOR_TEST_GRAUDRUCKER=Graudrucker VELMOR_TEST_ABLAGE="$w/ablage" VELMOR_TEST_IPP=ipp://localhost:8631/ipp/print
export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 QT_ENABLE_HIGHDPI_SCALING=0
filter="${VELMOR_DRUCK_FILTER:-DruckEcht.*}"
[ "$messen" = "--messen" ] && export VELMOR_DRUCK_MESSEN=1 && filter='DruckEcht.Handbuch*'
timeout 3000 "$programm" --gtest_filter="$filter"
