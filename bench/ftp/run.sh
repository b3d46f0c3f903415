#!/usr/bin/env bash
# FTP throughput and per-file cost of vantor-ftp, side by side with the tools engineers
# would otherwise use, against one pyftpdlib server on loopback, active mode throughout:
#   - a 256 MiB file up and down, against curl (-P -);
#   - 200 small files sent one after another in one session, against lftp.
# Prints the ratios. Not part of the test suite; run it by hand:
#   bench/ftp/run.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${1:-build}
size_mib=${BENCH_SIZE_MIB:-256}
files=${BENCH_FILES:-200}
rounds=${BENCH_ROUNDS:-5}

for tool in curl lftp awk /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" vantor-ftp >/dev/null
cli=$root/$build/src/ftp/cli/vantor-ftp

# Files live in memory when possible, so the disk's write-back of one run does not land
# on the next and the figures compare the clients, not the page cache.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    work=$(mktemp -d /dev/shm/vantor-bench.XXXXXX)
else
    work=$(mktemp -d)
fi
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

home=$work/home
mkdir -p "$home/up" "$work/local"
/usr/bin/python3 tests/common/ftpserver.py --home "$home" >"$work/port" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -1 "$work/port")
[ -n "$port" ] || { echo "server did not start" >&2; cat "$work/server.log" >&2; exit 1; }
url=ftp://super:kolm@127.0.0.1:$port

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
best() { printf '%s\n' "$@" | sort -g | head -1; }

echo "pyftpdlib on 127.0.0.1:$port; $size_mib MiB file, best of $rounds rounds; $files small files"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/local/big.bin"
cd "$work/local"

ours_up=() curl_up=() ours_down=() curl_down=()
ours_put() { "$cli" --host 127.0.0.1 --port "$port" "put big.bin up/ours.bin"; }
curl_put() { curl -s -S -P - --disable-eprt -T big.bin "$url/up/curl.bin"; }
ours_get() { "$cli" --host 127.0.0.1 --port "$port" "get up/ours.bin ours.bin"; }
curl_get() { curl -s -S -P - --disable-eprt -o curl.bin "$url/up/curl.bin"; }
timed() { local t0 t1; t0=$(now); "$1"; t1=$(now); elapsed "$t0" "$t1"; }
for round in $(seq "$rounds"); do
    # Who goes first changes every round, so neither side always meets a warmer cache.
    if [ $((round % 2)) -eq 1 ]; then
        ours_up+=("$(timed ours_put)"); curl_up+=("$(timed curl_put)")
        ours_down+=("$(timed ours_get)"); curl_down+=("$(timed curl_get)")
    else
        curl_up+=("$(timed curl_put)"); ours_up+=("$(timed ours_put)")
        curl_down+=("$(timed curl_get)"); ours_down+=("$(timed ours_get)")
    fi
    cmp big.bin "$home/up/ours.bin" && cmp big.bin "$home/up/curl.bin" && cmp big.bin ours.bin && cmp big.bin curl.bin
done

mkdir small
for i in $(seq "$files"); do head -c 1024 /dev/urandom >"small/f$i"; done
cd small
mkdir -p "$home/up/ours" "$home/up/lftp"
ours_cmds=("cd up/ours")
lftp_cmds="set ftp:passive-mode off; set cmd:fail-exit true; open -u super,kolm -p $port 127.0.0.1; cd up/lftp"
for i in $(seq "$files"); do
    ours_cmds+=("put f$i")
    lftp_cmds+="; put f$i"
done
t0=$(now); "$cli" --host 127.0.0.1 --port "$port" "${ours_cmds[@]}"; t1=$(now)
ours_files=$(elapsed "$t0" "$t1")
t0=$(now); lftp -c "$lftp_cmds" >/dev/null; t1=$(now)
lftp_files=$(elapsed "$t0" "$t1")
[ "$(ls "$home/up/ours" | wc -l)" -eq "$files" ] && [ "$(ls "$home/up/lftp" | wc -l)" -eq "$files" ]

[ -n "${BENCH_VERBOSE:-}" ] && echo "up ours ${ours_up[*]} / curl ${curl_up[*]}; down ours ${ours_down[*]} / curl ${curl_down[*]}"
mib_s() { calc "$size_mib / $1"; }
ou=$(best "${ours_up[@]}") cu=$(best "${curl_up[@]}") od=$(best "${ours_down[@]}") cd_=$(best "${curl_down[@]}")
printf '\n%-34s %10s %10s %8s\n' "" "vantor" "other" "ratio"
printf '%-34s %7.0f MiB/s %6.0f MiB/s %8.2f   (goal >= 0.90)\n' "upload $size_mib MiB (vs curl)" \
    "$(mib_s "$ou")" "$(mib_s "$cu")" "$(calc "$cu / $ou")"
printf '%-34s %7.0f MiB/s %6.0f MiB/s %8.2f   (goal >= 0.90)\n' "download $size_mib MiB (vs curl)" \
    "$(mib_s "$od")" "$(mib_s "$cd_")" "$(calc "$cd_ / $od")"
printf '%-34s %8.2f ms %7.2f ms %8.2f   (goal <= 1.00)\n' "per file, $files files (vs lftp)" \
    "$(calc "$ours_files * 1000 / $files")" "$(calc "$lftp_files * 1000 / $files")" \
    "$(calc "$ours_files / $lftp_files")"
echo "(throughput ratio = ours / curl's; per-file ratio = our cost / lftp's)"
