#!/usr/bin/env bash
# Scanning from a network scanner on the loopback: tests/skripte/escl_scanner.py
# answers the scanning protocol in front of SANE's test backend
# (`scanimage -d test`); the scan client's tests against a real scanner
# (EsclEcht.*) then scan from it, and the ten feeder pages converted to PDF
# must hold ten images of the backend's page size.
#
#   scan_test.sh TEST_PROGRAMM
#
# In a network namespace of its own when root rights allow one, else on the
# loopback only. The scanner is stopped by its PID on every path; every wait
# is bounded. Without the tools the test is skipped (77).
set -u
programm="${1:?test program}"
hier="$(cd "$(dirname "$0")" && pwd)"

if [ "${VELMOR_SCAN_NAMENSRAUM:-}" != 1 ]; then
  for werkzeug in scanimage python3 pdfimages identify; do
    if ! command -v "$werkzeug" >/dev/null 2>&1; then
      echo "SKIP: $werkzeug fehlt (scripts/pakete.txt)"; exit 77
    fi
  done
  vorsatz=()
  if [ "$(id -u)" -ne 0 ] && sudo -n true 2>/dev/null; then vorsatz=(sudo -n -E); fi
  if [ "$(id -u)" -eq 0 ] || [ "${#vorsatz[@]}" -gt 0 ]; then
    if "${vorsatz[@]}" unshare -n true 2>/dev/null; then
      exec "${vorsatz[@]}" env VELMOR_SCAN_NAMENSRAUM=1 PATH="$PATH" unshare -n bash "$0" "$@"
    fi
  fi
else
  ip link set lo up
fi

w="$(mktemp -d /tmp/velmor-scan.XXXXXX)"
scanner_pid=""
aufraeumen() {
  local code=$?
  if [ -n "$scanner_pid" ]; then
    kill "$scanner_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$scanner_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$scanner_pid" 2>/dev/null
  fi
  if [ "$code" -ne 0 ]; then echo "--- scanner ---"; tail -n 40 "$w/scanner.log" 2>/dev/null; fi
  rm -rf "$w"
  exit "$code"
}
trap aufraeumen EXIT
trap 'exit 1' INT TERM

# The page the test backend gives at the tests' resolution and mode.
# SANE loads only its test backend: the machine's other backends (network
# discovery among them) have no part in these scans and could hold one up.
mkdir "$w/sane"
echo test > "$w/sane/dll.conf"
export SANE_CONFIG_DIR="$w/sane"

scanimage -d test --format=jpeg --mode Color --resolution 75 -o "$w/muster.jpg" || { echo "FAIL: scanimage"; exit 1; }
seite="$(identify -format '%wx%h' "$w/muster.jpg")"

python3 "$hier/escl_scanner.py" "$w/port" > "$w/scanner.log" 2>&1 &
scanner_pid=$!
for _ in $(seq 6000); do [ -s "$w/port" ] && break; kill -0 "$scanner_pid" 2>/dev/null || break; sleep 0.1; done
[ -s "$w/port" ] || { echo "FAIL: der Scanner startet nicht"; exit 1; }

export VELMOR_TEST_ESCL="http://127.0.0.1:$(cat "$w/port")" VELMOR_TEST_SEITE="$seite" VELMOR_TEST_AUSGABE="$w"
export QT_QPA_PLATFORM=offscreen
timeout 3000 "$programm" --gtest_filter='EsclEcht.*' || exit 1

# The feeder gave ten pages and was then asked once more (404).
[ "$(grep -c 'NextDocument HTTP/1.1" 200' "$w/scanner.log")" -ge 11 ] || { echo "FAIL: zu wenige Seiten"; exit 1; }
grep -q 'NextDocument HTTP/1.1" 404' "$w/scanner.log" || { echo "FAIL: kein 404 nach der letzten Seite"; exit 1; }
# Ten images in the PDF, each of the backend's size.
pdfimages -list "$w/einzug.pdf" > "$w/bilder.txt" || { echo "FAIL: pdfimages"; exit 1; }
cat "$w/bilder.txt"
bilder="$(awk 'NR > 2 && $3 == "image" { n++ } END { print n + 0 }' "$w/bilder.txt")"
passend="$(awk -v b="${seite%x*}" -v h="${seite#*x}" 'NR > 2 && $3 == "image" && $4 == b && $5 == h { n++ } END { print n + 0 }' "$w/bilder.txt")"
[ "$bilder" = 10 ] && [ "$passend" = 10 ] || { echo "FAIL: $bilder Bilder, $passend in der Größe $seite"; exit 1; }
echo "OK: 10 Seiten von $seite"
