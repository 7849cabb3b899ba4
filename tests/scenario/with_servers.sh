#!/bin/bash
# Test servers for scenario tests, in the caller's network namespace (run it inside
# sim/netns). Starts the servers asked for on the tool's standard ports, waits until
# they listen, writes WORK/ready, and stays until it is sent TERM; then it ends the
# servers it started, while they are still the processes it started.
#
# usage: with_servers.sh WORK SRV [--tftp] [--ftp USER PASSWORD] [--http]
#                        [--fault MODE [ARG...]] --
set -u
work=$1 srv=$2
shift 2
here=$(dirname "$0")
# shellcheck source=/dev/null
source "$here/../../sim/lib/own_processes.sh"
# The servers, as tokens: a server that ended early leaves its number to others.
pids=()
started() { own_processes::token "$1"; pids+=("$REPLY"); }
udp=()
tcp=()
while (($#)) && [[ $1 != -- ]]; do
    case $1 in
    --tftp)
        in.tftpd -L -a :69 -s "$srv" >"$work/tftpd.log" 2>&1 &
        started $! && udp+=(69)
        ;;
    --ftp)
        /usr/bin/python3 -m pyftpdlib -p 21 -i 127.0.0.1 -d "$srv" -u "$2" -P "$3" \
            >"$work/ftp.log" 2>&1 &
        started $! && tcp+=(21)
        shift 2
        ;;
    --http)
        cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$srv"
server.port = 80
server.bind = "127.0.0.1"
server.errorlog = "$work/lighttpd.err"
server.pid-file = "$work/lighttpd.pid"
server.modules = ("mod_accesslog")
accesslog.filename = "$work/access.log"
CONF
        lighttpd -D -f "$work/lighttpd.conf" &
        started $! && tcp+=(80)
        ;;
    --fault)
        shift
        args=()
        while (($#)) && [[ $1 != -- ]]; do
            args+=("$1")
            shift
        done
        /usr/bin/python3 "$here/fault_http.py" --root "$srv" --log "$work/fault.log" "${args[@]}" \
            >"$work/fault.out" 2>&1 &
        started $! && tcp+=(80)
        continue
        ;;
    *)
        echo "with_servers: unknown option $1" >&2
        exit 2
        ;;
    esac
    shift
done

stop() {
    own_processes::signal TERM ${pids[@]+"${pids[@]}"}
    wait
    exit 0
}
trap stop TERM INT

# True when the kernel's socket table $1 (or its IPv6 twin) has a socket on local port
# $2 in state $3 (hex: 0A listening TCP, 07 bound UDP). Read by the shell itself: this
# wait runs in every server test, so no program is started per poll.
has_port() {
    local table want _ local_addr state
    printf -v want ':%04X' "$2"
    for table in "$1" "${1}6"; do
        [[ -r $table ]] || continue
        while read -r _ local_addr _ state _; do
            [[ $local_addr == *"$want" && $state == "$3" ]] && return 0
        done <"$table"
    done
    return 1
}
listening() {
    local p
    for p in "${udp[@]}"; do has_port /proc/net/udp "$p" 07 || return 1; done
    for p in "${tcp[@]}"; do has_port /proc/net/tcp "$p" 0A || return 1; done
}
for _ in $(seq 100); do
    listening && break
    sleep 0.05
done
listening || { echo "with_servers: servers did not start" >&2; stop; }
echo $$ >"$work/ready"
# Bounded: a session left behind by a killed test ends by itself.
sleep 600 &
started $!
wait $!
stop
