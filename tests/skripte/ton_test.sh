#!/usr/bin/env bash
# Sound comments through a real sound server without a sound card: a
# private PulseAudio (its own socket, runtime folder and home) with a null
# output and a pipe as input, fed by the test with speech made by espeak-ng
# and brought to 16 kHz mono by sox. The screen tests TonEcht.* record,
# save, reopen and play through it (the playback is recorded from the null
# output's monitor by parecord, bounded in time); TonServerWeg.* stops the
# server in the middle of a recording; TonOhneServer.* then run with
# PULSE_SERVER naming a socket nobody listens on.
#
#   ton_test.sh TEST_PROGRAMM
#
# The server is stopped by its PID on every path; every wait is bounded.
# Without the tools, or when no PulseAudio can start here, the test is
# skipped (77) and says why.
set -u
programm="${1:?test program}"

for werkzeug in pulseaudio pactl parecord sox espeak-ng ffprobe qpdf timeout; do
  command -v "$werkzeug" >/dev/null 2>&1 || { echo "SKIP: $werkzeug fehlt (scripts/pakete.txt)"; exit 77; }
done

w="$(mktemp -d /tmp/velmor-ton.XXXXXX)"
pid=""
aufraeumen() {
  local code=$?
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  fi
  if [ "$code" -ne 0 ] && [ "$code" -ne 77 ] && [ -f "$w/pa.log" ]; then
    echo "--- pulseaudio ---"; tail -n 30 "$w/pa.log"
  fi
  rm -rf "$w"
  exit "$code"
}
trap aufraeumen EXIT
trap 'exit 1' INT TERM

mkdir -p "$w/run" "$w/home"
chmod 700 "$w/run"
export XDG_RUNTIME_DIR="$w/run" HOME="$w/home"
unset DBUS_SESSION_BUS_ADDRESS
# Only what the test loads: no card detection, no autospawn, no D-Bus.
pulseaudio -n --daemonize=no --exit-idle-time=120 --use-pid-file=no --disable-shm=yes \
  -L "module-native-protocol-unix socket=$w/pa.sock auth-anonymous=1" \
  -L "module-null-sink sink_name=stumm rate=16000 channels=1" \
  -L "module-pipe-source source_name=eingang file=$w/ein.fifo format=s16le rate=16000 channels=1" \
  --log-target=file:"$w/pa.log" > "$w/pa.out" 2>&1 &
pid=$!
export PULSE_SERVER="unix:$w/pa.sock"
bereit=0
for _ in $(seq 6000); do
  if pactl info >/dev/null 2>&1; then bereit=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$bereit" != 1 ]; then
  echo "SKIP: PulseAudio startet hier nicht:"; tail -n 5 "$w/pa.log" "$w/pa.out" 2>/dev/null; exit 77
fi
pactl set-default-sink stumm && pactl set-default-source eingang || exit 1

espeak-ng -v de -s 150 -w "$w/sprache.wav" \
  "Bitte prüfen Sie die Maße auf Seite drei, bevor der Plan an die Werkstatt geht." || exit 1
sox "$w/sprache.wav" -r 16000 -c 1 -b 16 -e signed -L -t raw "$w/sprache.raw" || exit 1

export VELMOR_TON_FIFO="$w/ein.fifo" VELMOR_TON_SPRACHE="$w/sprache.raw" VELMOR_TON_MONITOR=stumm.monitor
export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 QT_ENABLE_HIGHDPI_SCALING=0
timeout 3000 "$programm" --gtest_filter='TonEcht.*' || exit 1
# Last with this server: the test stops it in the middle of a recording.
VELMOR_TON_SERVER_PID="$pid" timeout 3000 "$programm" --gtest_filter='TonServerWeg.*' || exit 1

unset VELMOR_TON_FIFO VELMOR_TON_SPRACHE VELMOR_TON_MONITOR
PULSE_SERVER="unix:$w/keiner.sock" VELMOR_TON_OHNE_SERVER=1 \
  timeout 3000 "$programm" --gtest_filter='TonOhneServer.*'
