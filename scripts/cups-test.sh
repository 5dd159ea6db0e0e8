#!/usr/bin/env bash
# Prints one picture through a real CUPS queue: starts a private cupsd (its own configuration,
# spool and socket in a scratch folder, so the machine's own CUPS setup is left alone), adds a
# cups-pdf queue as its default destination, runs the queue test of test_viewer against it, and
# stops the daemon again. cups-pdf writes into the printing user's ~/PDF folder; the test reads the
# arrived file there and removes it.
# Needs root (cupsd runs the cups-pdf backend as root); exits 77 (skipped) otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
if [[ $(id -u) -ne 0 ]]; then
  echo "cups-test: needs root to run cupsd and the cups-pdf backend; skipped"
  exit 77
fi
scripts/setup.sh

build=${TESSARO_BUILD_DIR:-build/sanitize}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON
cmake --build "$build" --target test_viewer

scratch=$(mktemp -d)
cupsd_pid=
cleanup() {
  if [[ -n "$cupsd_pid" ]]; then kill "$cupsd_pid" 2>/dev/null || true; wait "$cupsd_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$scratch"/{etc/ppd,etc/ssl,spool,tmp,cache,state,log,config,data,testtmp}
# The filters run as the unprivileged "lp" user and write their temporary files here.
chmod 711 "$scratch"
chmod 1777 "$scratch/tmp"
cat > "$scratch/etc/cupsd.conf" <<CONF
Listen $scratch/cups.sock
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
CONF
cat > "$scratch/etc/cups-files.conf" <<CONF
ServerRoot $scratch/etc
RequestRoot $scratch/spool
TempDir $scratch/tmp
CacheDir $scratch/cache
StateDir $scratch/state
ErrorLog $scratch/log/error_log
AccessLog $scratch/log/access_log
PageLog $scratch/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
SystemGroup root
CONF
/usr/sbin/cupsd -f -c "$scratch/etc/cupsd.conf" -s "$scratch/etc/cups-files.conf" &
cupsd_pid=$!
export CUPS_SERVER="$scratch/cups.sock"
for _ in $(seq 50); do [[ -S "$CUPS_SERVER" ]] && break; sleep 0.1; done

queue=TessaroCupsPdf
lpadmin -p "$queue" -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd -E
lpadmin -d "$queue"
pdf_dir=$(getent passwd "$(id -un)" | cut -d: -f6)/PDF
mkdir -p "$pdf_dir"

export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" TMPDIR="$scratch/testtmp"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export TESSARO_CUPS_QUEUE="$queue" TESSARO_CUPS_PDF_DIR="$pdf_dir"
"$build/tests/test_viewer" --gtest_filter='CupsQueueTest.*'
