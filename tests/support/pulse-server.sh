#!/usr/bin/env bash
# Starts or stops a private PulseAudio server for tests. Everything lives in <folder>: the 0700 runtime
# and state folders, the server's socket, its pid file, its log and server.env, which names the socket
# for test helpers. The server never touches the user's own sound server.
#   pulse-server.sh start <folder>     (re)starts the server and waits until it answers
#   pulse-server.sh stop <folder>      stops the server of <folder> by its pid
set -euo pipefail

loopback_sink=com.tobrenixgroup.quillmote.loopback

usage() { echo "usage: $0 start|stop <folder>" >&2; exit 2; }
[[ $# -eq 2 ]] || usage
action=$1
folder=$2
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
pid_file=$folder/server.pid
socket=$folder/runtime/native

# The pid is only trusted while it still names our own server's command line.
running_pid() {
    [[ -f $pid_file ]] || return 1
    local pid
    pid=$(<"$pid_file")
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    [[ -r /proc/$pid/cmdline ]] || return 1
    tr '\0' ' ' </proc/"$pid"/cmdline | grep -qF -- "$folder/server.pa" || return 1
    echo "$pid"
}

child_alive() {
    local state
    state=$(awk '{print $3}' /proc/"$1"/stat 2>/dev/null) || return 1
    [[ -n $state && $state != Z ]]
}

stop_server() {
    local pid
    if pid=$(running_pid); then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 100); do
            running_pid >/dev/null || break # a zombie has no command line: it is gone
            sleep 0.05
        done
        if running_pid >/dev/null; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$pid_file" "$folder/server.env"
}

write_script() {
    cat >"$folder/server.pa" <<PA
.fail
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-null-sink sink_name=qmo_test_speakers sink_properties="device.description='Test Speakers'"
load-module module-null-sink sink_name=$loopback_sink sink_properties="device.description='Test Loopback'"
load-module module-null-sink sink_name=qmo_test_microphone_input sink_properties="device.description='Test Microphone Input'"
load-module module-remap-source source_name=qmo_test_microphone master=qmo_test_microphone_input.monitor source_properties="device.description='Test Microphone'"
load-module module-null-source source_name=qmo_test_silent_microphone description="Silent Microphone"
load-module module-sine-source source_name=qmo_test_sine_microphone rate=48000 frequency=440
load-module module-remap-source source_name=qmo_test_sine_remap_microphone master=qmo_test_sine_microphone source_properties="device.description='Remapped Sine Microphone'"
load-module module-remap-source source_name=qmo_test_microphone_44k master=qmo_test_microphone_input.monitor rate=44100 source_properties="device.description='Microphone at 44.1 kHz'"
load-module module-remap-source source_name=qmo_test_float_mono_microphone master=qmo_test_microphone_input.monitor format=float32le rate=48000 channels=1 channel_map=mono master_channel_map=front-left source_properties="device.description='Mono Float Microphone'"
load-module module-remap-source source_name=qmo_test_suspended_microphone master=qmo_test_microphone_input.monitor source_properties="device.description='Suspended Microphone' module-suspend-on-idle.timeout=1"
load-module module-suspend-on-idle timeout=86400
set-default-sink qmo_test_speakers
set-default-source qmo_test_microphone
PA
}

start_server() {
    stop_server
    rm -rf "$folder/runtime" "$folder/state" "$folder/config"
    mkdir -p -m 0700 "$folder/runtime" "$folder/state" "$folder/config"
    chmod 0700 "$folder"
    write_script
    export XDG_RUNTIME_DIR=$folder/runtime PULSE_RUNTIME_PATH=$folder/runtime
    export PULSE_STATE_PATH=$folder/state XDG_CONFIG_HOME=$folder/config HOME=$folder/config
    unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
    # setsid and closed descriptors: the server outlives this script without holding its caller's pipes.
    setsid pulseaudio --daemonize=no -n -F "$folder/server.pa" --exit-idle-time=-1 --disallow-exit \
        --disable-shm=yes --use-pid-file=no --log-target=file:"$folder/server.log" \
        </dev/null >/dev/null 2>&1 &
    server_pid=$!
    echo "$server_pid" >"$pid_file"
    for _ in $(seq 200); do
        if pactl --server="unix:$socket" info >/dev/null 2>&1; then
            printf 'PULSE_SERVER=unix:%s\nPULSE_RUNTIME_PATH=%s\n' "$socket" "$folder/runtime" >"$folder/server.env"
            return 0
        fi
        # Not running_pid: until exec the child's command line is still this script's.
        if ! child_alive "$server_pid"; then
            break
        fi
        sleep 0.05
    done
    echo "pulse-server.sh: the server did not start; see $folder/server.log" >&2
    stop_server
    return 1
}

case $action in
start) start_server ;;
stop) stop_server ;;
*) usage ;;
esac
