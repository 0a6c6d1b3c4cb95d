# shellcheck shell=bash
# A Slurm cluster of one node on this machine, for tests (bash, sourced): munged, slurmctld
# and slurmd started directly as root, with their configuration, state, logs, sockets, pid
# files and ports of their own under one folder, so that nothing else on the machine is
# touched. slurm_cluster_start exports SLURM_CONF for the client commands; slurm_cluster_stop
# cancels what runs and ends every process it started, by id. Every wait is bounded.

slurm_cluster_dir=
slurm_cluster_pids=()
slurm_marker=

slurm_log() { echo "slurm cluster: $*" >&2; }

# Two TCP ports that nothing listens on now, for slurmctld and slurmd.
slurm_free_ports() {
    python3 - <<'EOF'
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in sockets))
EOF
}

# slurm_wait_for SECONDS DESCRIPTION COMMAND...: runs COMMAND every half second until it
# succeeds; fails after SECONDS.
slurm_wait_for() {
    local seconds=$1 what=$2 deadline
    shift 2
    deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            slurm_log "no $what within $seconds s"
            return 1
        fi
        sleep 0.5
    done
}

slurm_queue_empty() {
    local queue
    queue=$(squeue --noheader 2>/dev/null) && [ -z "$queue" ]
}

slurm_node_idle() {
    [ "$(sinfo --noheader --nodes="$slurm_node" --format=%t 2>/dev/null)" = idle ]
}

# Processes that slurmd started for jobs (slurmstepd and what runs under it) detach from it;
# they carry slurm_marker, the cluster's folder, in their environment, which is how they are
# found. slurmd has it from its start; submit with `env "$slurm_marker" sbatch ...` so that the
# jobs have it too.
slurm_job_pids() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        if grep -qzxF "$slurm_marker" "$environ" 2>/dev/null; then
            echo "$pid"
        fi
    done
}

# slurm_cluster_start DIR: starts the cluster with everything of its own under DIR (emptied
# first) and waits until its node is idle.
slurm_cluster_start() {
    if [ "$(id -u)" -ne 0 ]; then
        slurm_log "needs root: munged, slurmctld and slurmd run as root here (SlurmUser=root)"
        return 1
    fi
    local command
    for command in munged mungekey slurmctld slurmd sbatch squeue sinfo scancel; do
        if ! command -v "$command" >/dev/null 2>&1; then
            slurm_log "no $command: install Debian's slurm-wlm and munge"
            return 1
        fi
    done
    slurm_cluster_dir=$(realpath -m "$1")
    rm -rf "$slurm_cluster_dir"
    mkdir -p "$slurm_cluster_dir"/{munge,ctld,spool,log}
    chmod 700 "$slurm_cluster_dir/munge"
    slurm_marker=KIVO_SLURM_CLUSTER=$slurm_cluster_dir
    slurm_node=$(hostname -s)
    local dir=$slurm_cluster_dir ports ctld_port slurmd_port
    ports=$(slurm_free_ports) || return 1
    read -r ctld_port slurmd_port <<<"$ports"

    # Nine tenths of the machine's memory, in megabytes, so that jobs may ask for memory.
    local memory
    memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)

    mungekey --create --keyfile="$dir/munge/munge.key" || return 1
    munged --foreground --force --key-file="$dir/munge/munge.key" \
        --socket="$dir/munge/munge.socket" --pid-file="$dir/munge/munged.pid" \
        --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed" \
        >"$dir/log/munged.out" 2>&1 &
    slurm_cluster_pids+=($!)
    slurm_wait_for 20 "munge socket" test -S "$dir/munge/munge.socket" || return 1

    cat >"$dir/slurm.conf" <<EOF
ClusterName=kivotest
SlurmctldHost=$slurm_node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/ctld
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
MailProg=/bin/true
ReturnToService=2
KillWait=5
NodeName=$slurm_node NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=farm Nodes=$slurm_node Default=YES MaxTime=INFINITE State=UP
EOF
    export SLURM_CONF=$dir/slurm.conf
    slurmctld -D -c -f "$SLURM_CONF" >"$dir/log/slurmctld.out" 2>&1 &
    slurm_cluster_pids+=($!)
    env "$slurm_marker" slurmd -D -N "$slurm_node" -f "$SLURM_CONF" >"$dir/log/slurmd.out" 2>&1 &
    slurm_cluster_pids+=($!)
    if ! slurm_wait_for 60 "idle node $slurm_node" slurm_node_idle; then
        sinfo >&2 || true
        tail -n 20 "$dir/log/slurmctld.log" "$dir/log/slurmd.log" >&2 || true
        return 1
    fi
    slurm_log "node $slurm_node idle with $(nproc) CPUs, ports $ctld_port and $slurmd_port"
}

# slurm_stop_pids SIGNAL-WAIT PIDS...: SIGTERM, up to the wait in seconds, then SIGKILL.
slurm_stop_pids() {
    local wait=$1 pid deadline
    shift
    [ $# -gt 0 ] || return 0
    kill -TERM "$@" 2>/dev/null
    deadline=$((SECONDS + wait))
    for pid in "$@"; do
        while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
            sleep 0.2
        done
        if kill -0 "$pid" 2>/dev/null; then
            slurm_log "process $pid did not end: killed"
            kill -KILL "$pid" 2>/dev/null
        fi
    done
}

slurm_cluster_stop() {
    [ -n "$slurm_cluster_dir" ] || return 0
    if [ -n "${SLURM_CONF:-}" ] && [ ${#slurm_cluster_pids[@]} -gt 1 ]; then
        scancel --user=root >/dev/null 2>&1
        slurm_wait_for 20 "empty queue" slurm_queue_empty
    fi
    local pids=() index
    mapfile -t pids < <(slurm_job_pids)
    slurm_stop_pids 10 "${pids[@]}"
    # slurmd, slurmctld, then munged, which the other two need to the end.
    for ((index = ${#slurm_cluster_pids[@]} - 1; index >= 0; index--)); do
        slurm_stop_pids 15 "${slurm_cluster_pids[index]}"
        wait "${slurm_cluster_pids[index]}" 2>/dev/null
    done
    slurm_cluster_pids=()
    mapfile -t pids < <(slurm_job_pids)
    if [ ${#pids[@]} -gt 0 ]; then
        slurm_log "processes of the cluster still running: ${pids[*]}"
        return 1
    fi
}
