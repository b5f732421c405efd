#!/usr/bin/env bash
# A single-node Slurm cluster of its own for a test: munged, slurmctld and slurmd on
# 127.0.0.1 with a configuration generated in a scratch folder, stopped by their process ids
# when the test's shell exits. Source it, then call start_cluster FOLDER; SLURM_CONF then
# points the client commands (sbatch, squeue, scancel) at it.

cluster_pids=()

# In the reverse order of their start: the node, the controller, then munged they both use.
stop_cluster() {
    local i pid
    for ((i = ${#cluster_pids[@]} - 1; i >= 0; i--)); do
        pid=${cluster_pids[i]}
        kill "$pid" 2>/dev/null || true
        # Each daemon exits within a second of SIGTERM; one that does not is killed.
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    cluster_pids=()
}

# Ports nobody listens on, from a range the kernel does not hand out for outgoing connections.
free_port() {
    local port
    for port in $(shuf -i 20000-29999 -n 200); do
        # A refused connection: nothing listens there.
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
    return 1
}

fail_cluster() {
    echo "slurm cluster: $*" >&2
    local log
    for log in "$cluster/"*.log "$cluster/"*.out; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

start_cluster() {
    cluster=$1
    mkdir -p "$cluster/state" "$cluster/spool" "$cluster/munge"
    chmod 700 "$cluster/munge"
    dd if=/dev/urandom of="$cluster/munge/munge.key" bs=1024 count=1 status=none
    chmod 400 "$cluster/munge/munge.key"
    local socket="$cluster/munge/munge.socket"
    /usr/sbin/munged --foreground --force --key-file="$cluster/munge/munge.key" --socket="$socket" \
        --pid-file="$cluster/munge/munged.pid" --log-file="$cluster/munged.log" \
        --seed-file="$cluster/munge/munged.seed" >"$cluster/munged.out" 2>&1 &
    cluster_pids+=($!)
    for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
    [ -S "$socket" ] || fail_cluster "munged did not start"

    local ctl_port node_port cpus host
    ctl_port=$(free_port) && node_port=$(free_port) || fail_cluster "no free port"
    [ "$ctl_port" != "$node_port" ] || node_port=$((ctl_port + 1))
    cpus=$(nproc)
    host=$(hostname -s)
    cat > "$cluster/slurm.conf" <<CONF
ClusterName=armaton
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctl_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
KillWait=10
MinJobAge=2
NodeName=armaton-node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=farm Nodes=armaton-node Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF="$cluster/slurm.conf"
    /usr/sbin/slurmctld -D -i -f "$SLURM_CONF" >"$cluster/slurmctld.out" 2>&1 &
    cluster_pids+=($!)
    /usr/sbin/slurmd -D -N armaton-node -f "$SLURM_CONF" >"$cluster/slurmd.out" 2>&1 &
    cluster_pids+=($!)
    local slurmd_pid=$!
    # The node reports to the controller within a few seconds; nothing announces it.
    local state=""
    for _ in $(seq 300); do
        state=$(sinfo -h -n armaton-node -o %T 2>/dev/null || true)
        [ "$state" = idle ] && return 0
        kill -0 "$slurmd_pid" 2>/dev/null || break
        sleep 0.1
    done
    skip_if_machine_lacks
    fail_cluster "the node did not come up (state '$state')"
}

# A slurmd that cannot start for want of what this machine lacks (no cgroup file system, as
# in many containers) says nothing of the farm: the test is skipped (status 77) with the
# daemon's own reason. Any other failure to come up fails it.
skip_if_machine_lacks() {
    local reason
    reason=$(grep -h -o -E "[^:]*(Unable to initialize cgroup plugin|cgroup namespace|cannot mount cgroup|Couldn't load specified plugin name for cgroup)[^\"]*" \
        "$cluster/slurmd.out" "$cluster/slurmd.log" 2>/dev/null | sed "s/^ *//" | head -n 1)
    [ -n "$reason" ] || return 0
    echo "skipped: slurmd cannot start on this machine: $reason"
    exit 77
}

trap stop_cluster EXIT
