#!/usr/bin/env bash
# Network print jobs to real IPP printers, in a network namespace of its
# own with the loopback only: three `ippeveprinter`s keep every document
# they receive, one taking PDF and JPEG, one JPEG only, one PNG only. They
# announce themselves through a private D-Bus and Avahi, without which they
# do not start. The tests NetzdruckEcht.* of the printing data tests send to
# them and read the kept files back; NetzDrucken.EineEndlose… shows that an
# answer that never ends stops at its limit with the process staying small.
#
#   netzdruck_test.sh TEST_PROGRAMM [FILTER]   (the dialog: build/bin/tests_widgets
#                                              NetzdruckDialogTest.EchteDrucker*)
#   netzdruck_test.sh build/bin/bench_netzdruck --bench
#
# Every printer is stopped by its PID on every path; every wait is bounded.
# Without root rights for a network namespace the test is skipped (77).
set -u
programm="${1:?test program}"
# With the printers, the bound on a printer's answer that never ends.
filter="${2:-NetzdruckEcht.*:NetzDrucken.EineEndloseAntwortEndetAnDerGrenze}"

. "$(dirname "$0")/namensraum.sh"
[ -f /usr/share/doc/texlive-doc/texlive/texlive-en/texlive-en.pdf ] ||
  { echo "SKIP: texlive-en.pdf fehlt (scripts/pakete.txt)"; exit 77; }
namensraum_betreten VELMOR_NETZDRUCK_NAMENSRAUM ippeveprinter ipptool avahi-daemon dbus-daemon dbus-send -- "$@"

# ---- inside the namespace ------------------------------------------------------
protokolle_zeigen() {
  for log in "$w"/*.log; do echo "--- $log ---"; tail -n 20 "$log"; done
}
namensraum_einrichten velmor-netzdruck
dbus_und_avahi || exit 1

# name port formats; a command per job makes the printer finish at once.
drucker() {
  local name="$1" port="$2" formate="$3"
  mkdir -p "$w/$name"
  chmod 777 "$w/$name"
  ippeveprinter -k -c /bin/true -d "$w/$name" -f "$formate" -p "$port" -n localhost \
    -m "Velmor $name" "Velmor$name" > "$w/$name.log" 2>&1 &
  pids+=($!)
  warten 6000 ipptool -q "ipp://localhost:$port/ipp/print" get-printer-attributes.test || exit 1
  export "VELMOR_NETZ_$name=ipp://localhost:$port/ipp/print" "VELMOR_NETZ_${name}_ABLAGE=$w/$name"
}
drucker PDF 8641 application/pdf,image/jpeg
drucker JPEG 8642 image/jpeg
drucker PNG 8643 image/png

export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 QT_ENABLE_HIGHDPI_SCALING=0
if [ "$filter" = --bench ]; then
  timeout 3000 "$programm"
else
  timeout 3000 "$programm" --gtest_filter="$filter"
fi
