#!/usr/bin/env bash
# The command line's speed beside socat's, on loopback (127.0.0.1) only. Each
# case pits a tcpcom command against the socat command that does the same, as
# they come (socat moves 8 KiB a read unless told otherwise: SOCAT_OPTS="-b
# 1048576" gives it 1 MiB), between the same two ends that are never the
# slower part: the flood, `socat -b 1048576 -u FILE:F TCP:...`, and the
# counting reader, a Python loop that reads 1 MiB at a time and ends when it
# has the whole file.
#   send    `tcpcom send tcp:... --file F` vs `socat -u FILE:F TCP:...`, into
#           the counting reader; timed until it has the whole file and the
#           sender has closed.
#   listen  `tcpcom listen tcp-server:... --raw > /dev/null` (and `--hex`) vs
#           `socat -u TCP-LISTEN:... OPEN:/dev/null`, under the flood; timed
#           until the flood is done and the receiving socket's queue is empty
#           (ss), that is until the receiver has read every byte.
#   bridge  `tcpcom bridge tcp-server:P1 tcp:P2` vs `socat TCP-LISTEN:P1
#           TCP:P2`, the flood into P1, the counting reader on P2.
#   serial  `tcpcom bridge serial:PTY tcp-server:P` with the counting reader on
#           P vs `head -c` reading the same pseudo-terminal itself; the pair is
#           socat's `pty,link=...,raw,echo=0`, fed by `cat F` into its other end.
# Each case runs three times for tcpcom and three for socat (or head); the
# table gives the medians in MB/s (10^6 bytes a second) and tcpcom's share.
# The data is random bytes: 1 GiB for the TCP cases, 256 MiB for --hex and 64
# MiB for the pseudo-terminal, which moves some 40-60 MB/s (TCP_MIB, HEX_MIB
# and SERIAL_MIB set other sizes). The system chooses the ports. Needs socat,
# ss (iproute2) and python3.
#
# Run, on a quiet machine:
#   bench/command_line_bench.sh [path/to/tcpcom]     (default build-bench/tcpcom)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
tcpcom=$(realpath "${1:-$here/build-bench/tcpcom}")
[[ -x $tcpcom ]] || { echo "no program at $tcpcom (build it: cmake --build build-bench --target tcpcom)" >&2; exit 1; }
for tool in socat ss python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
tcp_bytes=$((${TCP_MIB:-1024} << 20))
hex_bytes=$((${HEX_MIB:-256} << 20))
serial_bytes=$((${SERIAL_MIB:-64} << 20))
read -ra socat_opts <<<"${SOCAT_OPTS:-}"
runs=3

work=$(mktemp -d)
declare -A children=() # the background processes still running, by id
cleanup() {
    local pid
    for pid in "${!children[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# start COMMAND...: runs it in the background; its id is in $started.
start() {
    "$@" &
    started=$!
    children[$started]=1
}

# finish PID: waits for a child to end by itself; fails as it failed.
finish() {
    unset "children[$1]"
    wait "$1"
}

# stop PID: ends a child and waits for it.
stop() {
    kill "$1" 2>/dev/null || true
    finish "$1" || true
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# await COMMAND...: until it succeeds, for at most ten seconds.
await() {
    local tries=1000
    until "$@"; do
        ((--tries > 0)) || { echo "gave up waiting for: $*" >&2; exit 1; }
        sleep 0.01
    done
}
listening() { [[ -n $(ss -Hltn "sport = :$1") ]]; }
connected() { [[ -n $(ss -Htn state established "sport = :$1") ]]; }
# Nothing left in a queue of any connection to or from the port.
drained() { ss -Htn "( sport = :$1 or dport = :$1 )" | awk '$2 + $3 > 0 { busy = 1 } END { exit busy }'; }
exists() { [[ -e $1 ]]; }

# The counting reader: "listen PORT N" or "connect PORT N" ends once it has
# counted N bytes; "listen PORT N to-end" then waits for the sender to close,
# as a sender may take a peer that closes at once for one that left early.
# It gives up after a minute without a byte.
cat >"$work/count.py" <<'EOF'
import socket, sys
mode, port, want = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
if mode == "listen":
    server = socket.socket()
    server.bind(("127.0.0.1", port))
    server.listen(1)
    peer, _ = server.accept()
else:
    peer = socket.create_connection(("127.0.0.1", port))
peer.settimeout(60)
room = bytearray(1 << 20)
got = 0
while got < want or sys.argv[4:] == ["to-end"]:
    n = peer.recv_into(room)
    if n == 0:
        break
    got += n
if got != want:
    sys.exit(f"the reader counted {got} bytes, not {want}")
EOF

echo "making the data in $work" >&2
head -c "$tcp_bytes" /dev/urandom >"$work/tcp"
head -c "$hex_bytes" "$work/tcp" >"$work/hex"
head -c "$serial_bytes" "$work/tcp" >"$work/serial"

# Each case below is one run. It notes its start in $t0 and sets $figure,
# the rate in MB/s, by done BYTES.
done_with() {
    figure=$(awk -v b="$1" -v s="$t0" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b / (e - s) / 1e6 }')
}

# The two ends: the flood (add FILE:F TCP:...) and the counting reader.
flood=(socat -b 1048576 -u)
# counting_reader listen|connect PORT BYTES [to-end]
counting_reader() { start python3 "$work/count.py" "$@"; }

# send_case tcpcom|socat
send_case() {
    local port file=$work/tcp reader
    port=$(free_port)
    counting_reader listen "$port" "$tcp_bytes" to-end
    reader=$started
    await listening "$port"
    t0=$EPOCHREALTIME
    if [[ $1 == tcpcom ]]; then
        "$tcpcom" send "tcp:127.0.0.1:$port" --file "$file"
    else
        socat "${socat_opts[@]}" -u "FILE:$file" "TCP:127.0.0.1:$port"
    fi
    finish "$reader"
    done_with "$tcp_bytes"
}

# listen_case tcpcom-raw|tcpcom-hex|socat FILE BYTES
listen_case() {
    local port receiver
    port=$(free_port)
    case $1 in
    tcpcom-raw) start "$tcpcom" listen "tcp-server:127.0.0.1:$port" --raw >/dev/null ;;
    tcpcom-hex) start "$tcpcom" listen "tcp-server:127.0.0.1:$port" --hex >/dev/null ;;
    socat) start socat "${socat_opts[@]}" -u "TCP-LISTEN:$port,bind=127.0.0.1" OPEN:/dev/null ;;
    esac
    receiver=$started
    await listening "$port"
    t0=$EPOCHREALTIME
    "${flood[@]}" "FILE:$2" "TCP:127.0.0.1:$port"
    await drained "$port"
    done_with "$3"
    stop "$receiver"
}

# bridge_case tcpcom|socat
bridge_case() {
    local in out reader bridge sender
    in=$(free_port)
    out=$(free_port)
    counting_reader listen "$out" "$tcp_bytes"
    reader=$started
    await listening "$out"
    if [[ $1 == tcpcom ]]; then
        start "$tcpcom" bridge "tcp-server:127.0.0.1:$in" "tcp:127.0.0.1:$out"
    else
        start socat "${socat_opts[@]}" "TCP-LISTEN:$in,bind=127.0.0.1" "TCP:127.0.0.1:$out"
    fi
    bridge=$started
    await listening "$in"
    t0=$EPOCHREALTIME
    start "${flood[@]}" "FILE:$work/tcp" "TCP:127.0.0.1:$in"
    sender=$started
    finish "$reader"
    done_with "$tcp_bytes"
    stop "$sender"
    stop "$bridge"
}

# serial_case tcpcom|reader
serial_case() {
    local pair bridge="" reader port
    rm -f "$work/a" "$work/b"
    start socat "pty,link=$work/a,raw,echo=0" "pty,link=$work/b,raw,echo=0"
    pair=$started
    await exists "$work/a"
    await exists "$work/b"
    if [[ $1 == tcpcom ]]; then
        port=$(free_port)
        start "$tcpcom" bridge "serial:$work/a" "tcp-server:127.0.0.1:$port"
        bridge=$started
        await listening "$port"
        counting_reader connect "$port" "$serial_bytes"
        reader=$started
        await connected "$port"
    else
        start head -c "$serial_bytes" "$work/a" >/dev/null
        reader=$started
    fi
    sleep 0.5 # the reader settled: the port open, the client taken in
    t0=$EPOCHREALTIME
    cat "$work/serial" >"$work/b"
    finish "$reader"
    done_with "$serial_bytes"
    [[ -z $bridge ]] || stop "$bridge"
    stop "$pair"
}

# measure NAME CASE...: three runs; their median in $median
measure() {
    local name=$1 figures=() i
    shift
    for ((i = 1; i <= runs; i++)); do
        "$@"
        figures+=("$figure")
        echo "  $name, run $i: $figure MB/s" >&2
    done
    median=$(printf '%s\n' "${figures[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
}

rows=()
# row CASE GOAL NAME CASE... -- NAME CASE...: tcpcom's runs, then the other's
row() {
    local what=$1 goal=$2 ours=() mine theirs
    shift 2
    while [[ $1 != -- ]]; do
        ours+=("$1")
        shift
    done
    shift
    measure "${ours[@]}"
    mine=$median
    measure "$@"
    theirs=$median
    rows+=("| $what | $mine | $theirs | $(awk -v a="$mine" -v b="$theirs" 'BEGIN { printf "%.0f %%", 100 * a / b }') | $goal |")
}

echo "load before: $(uptime)" >&2
row "send --file, $((tcp_bytes >> 20)) MiB → counting reader" "≥ 500 MB/s" \
    "tcpcom send" send_case tcpcom -- "socat -u FILE" send_case socat
row "flood, $((tcp_bytes >> 20)) MiB → listen --raw" "≥ 90 % of socat" \
    "tcpcom listen --raw" listen_case tcpcom-raw "$work/tcp" "$tcp_bytes" -- \
    "socat receiver" listen_case socat "$work/tcp" "$tcp_bytes"
row "flood, $((hex_bytes >> 20)) MiB → listen --hex" "≥ 100 MB/s" \
    "tcpcom listen --hex" listen_case tcpcom-hex "$work/hex" "$hex_bytes" -- \
    "socat receiver" listen_case socat "$work/hex" "$hex_bytes"
row "flood, $((tcp_bytes >> 20)) MiB → bridge → counting reader" "≥ 50 % of socat" \
    "tcpcom bridge" bridge_case tcpcom -- "socat bridge" bridge_case socat
row "cat, $((serial_bytes >> 20)) MiB → pseudo-terminal → bridge → counting reader (socat column: head -c on the terminal)" \
    "≥ 80 % of the reader" \
    "tcpcom bridge serial" serial_case tcpcom -- "plain reader" serial_case reader
echo "load after: $(uptime)" >&2

echo "| case | tcpcom MB/s | socat MB/s | tcpcom's share | goal |"
echo "|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
