#!/usr/bin/env bash
# The PC/SC service for the test suite: pcscd in the foreground with a reader configuration of its
# own, holding one virtual reader (vpcd) whose two slots wait for a virtual card on two free
# loopback ports. The tests play the cards themselves (sim/vcard) on those ports.
#
#   scripts/pcsc-test-server.sh start DIR   prints "READER-NAME|PORT" when the service is ready:
#                                           slot "NAME 00 00" listens on PORT, "NAME 00 01" on PORT+1
#   scripts/pcsc-test-server.sh stop DIR    stops it (when this script started it) and removes DIR
#
# pcscd serves one socket per machine (/run/pcscd/pcscd.comm). When that socket answers already
# (a pcscd running, or the system's socket activation), the machine's service is used as it is,
# with the virtual reader Debian's vsmartcard-vpcd package configures ("Virtual PCD" on ports 35963
# and 35964).
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?folder}
socket=/run/pcscd/pcscd.comm
driver=/usr/lib/pcsc/drivers/serial/libifdvpcd.so
name="Pardova Test Reader"

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
socket_answers() {
  python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.settimeout(2); s.connect(sys.argv[1])' \
    "$socket" 2>/dev/null
}

case "$cmd" in
  start)
    command -v pcscd >/dev/null || { echo "pcsc-test-server: pcscd is not installed (scripts/deps.sh)" >&2; exit 1; }
    [ -e "$driver" ] || { echo "pcsc-test-server: the virtual reader driver is missing (vsmartcard-vpcd)" >&2; exit 1; }
    mkdir -p "$dir"
    if socket_answers; then
      echo "pcsc-test-server: the machine's PC/SC service answers already; using its virtual reader" >&2
      echo "Virtual PCD|35963"
      exit 0
    fi
    # A socket left behind by a pcscd that ended without cleaning up keeps a new one from starting.
    rm -f "$socket" /run/pcscd/pcscd.pid
    for attempt in $(seq 1 20); do
      port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
      port_free "$port" && port_free $((port + 1)) || continue
      mkdir -p "$dir/conf"
      printf 'FRIENDLYNAME "%s"\nDEVICENAME   /dev/null:0x%X\nLIBPATH      %s\nCHANNELID    0x%X\n' \
        "$name" "$port" "$driver" "$port" >"$dir/conf/pardova-test"
      pcscd -f -c "$dir/conf" >"$dir/pcscd.log" 2>&1 &
      echo $! >"$dir/pid"
      for _ in $(seq 1 100); do
        if socket_answers && ! port_free "$port"; then
          echo "$name|$port"
          exit 0
        fi
        kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
        sleep 0.1
      done
      kill "$(cat "$dir/pid")" 2>/dev/null || true
      wait "$(cat "$dir/pid")" 2>/dev/null || true
      rm -f "$dir/pid"
    done
    echo "pcsc-test-server: pcscd did not start" >&2
    cat "$dir/pcscd.log" >&2 || true
    exit 1
    ;;
  stop)
    if [ -f "$dir/pid" ]; then
      pid=$(cat "$dir/pid")
      kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
