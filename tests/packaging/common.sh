# What the packaging tests share: a scratch folder removed at the end, failure reporting, the
# loopback forecast API, and a free loopback port. Sourced by install_test and deb_test.
set -euo pipefail
source_dir=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/weather-packaging-XXXXXX")
child_pids=()
cleanup() {
  for pid in "${child_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
  # The request queue outlives the programs that made it (a kernel object, not a file in the
  # scratch folder); left behind, every run would take one more of the system's few queues.
  python3 -c 'import ctypes, ctypes.util, sys; ctypes.CDLL(ctypes.util.find_library("rt")).mq_unlink(sys.argv[1].encode())' \
    "$ORLEK_QUEUE_NAME" 2>/dev/null || true
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

# No test touches the user's own folders, systemd session or feed gateway port.
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export ORLEK_REGISTRY="$scratch/registry" ORLEK_QUEUE_NAME="/weather-packaging-$$"
unset DBUS_SESSION_BUS_ADDRESS DESTDIR
mkdir -p "$HOME" "$TMPDIR" "$ORLEK_REGISTRY"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# A free loopback port (the kernel's choice; a moment later someone else could take it, which
# on loopback in a test is a risk worth taking).
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Starts the recorded forecast API; sets upstream_url.
start_upstream() {
  python3 "$source_dir/tests/packaging/loopback_upstream.py" "$source_dir/tests/data/gateway/berlin_celsius.json" 200 \
    >"$scratch/upstream.log" 2>&1 &
  child_pids+=($!)
  for _ in $(seq 1 100); do
    [ -s "$scratch/upstream.log" ] && break
    sleep 0.05
  done
  upstream_url="http://127.0.0.1:$(head -n 1 "$scratch/upstream.log")"
}

# Waits up to `seconds` for a file to exist.
wait_for_file() {
  local file=$1 seconds=$2
  for _ in $(seq 1 $((seconds * 10))); do
    [ -e "$file" ] && return 0
    sleep 0.1
  done
  return 1
}

finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
  fi
  echo "every check passed"
}
