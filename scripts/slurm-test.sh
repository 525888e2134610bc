#!/usr/bin/env bash
# Runs the example workflow on a SLURM cluster of one node started here, through the workflow's
# SLURM profile, and checks that each cluster job ran as a SLURM job and that the outputs equal
# those of a local run. munged, slurmctld and slurmd run from Debian's packages (slurm-wlm,
# munge) with every file of theirs in a scratch folder: their own key, socket, ports and state,
# so they touch neither a munged nor a SLURM already on the machine. Every daemon started here is
# stopped on the way out, on failure as well. Runs as root (slurmd starts the jobs).
#   scripts/slurm-test.sh [BUILD_DIR]    # the folder of the built programs, build by default
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
[ -x "$build/regionsift" ] && [ -x "$build/regionmark" ] ||
  { echo "no programs in $build: build them first (scripts/test.sh)" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "slurm-test.sh runs as root (slurmd starts the jobs)" >&2; exit 1; }
scripts/ensure-packages.sh slurm-wlm munge snakemake bedtools python3
PATH=$PATH:/usr/sbin:/sbin

state=$(mktemp -d)
daemons=()
stop() {
  local status=$?
  [ "$status" -eq 0 ] || for log in "$state"/log/*; do echo "== $log"; tail -n 20 "$log"; done
  [ -s "$state/slurmctld.pid" ] && { timeout 30 scancel --full --quiet --user=root || true; }
  # slurmd, slurmctld, then munged: each by the pid it wrote, waited for until it is gone.
  for name in slurmd slurmctld munged; do
    [ -s "$state/$name.pid" ] || continue
    pid=$(cat "$state/$name.pid")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null &&
      { echo "$name ($pid) still runs: killed" >&2; kill -9 "$pid" || true; }
  done
  rm -rf "$state"
  exit "$status"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP
mkdir -p "$state/log" "$state/state" "$state/spool"

# munged with a key, socket, pid and seed of its own.
dd if=/dev/urandom of="$state/munge.key" bs=1024 count=1 status=none
chmod 600 "$state/munge.key"
munged --force --socket="$state/munge.socket" --key-file="$state/munge.key" \
  --pid-file="$state/munged.pid" --log-file="$state/log/munged.log" --seed-file="$state/munged.seed"
munge --socket="$state/munge.socket" -n | unmunge --socket="$state/munge.socket" >/dev/null

# Two free ports, the controller's and the node's.
read -r controller_port node_port < <(python3 -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets: s.bind(("127.0.0.1", 0))
print(*(s.getsockname()[1] for s in sockets))')
host=$(uname -n | cut -d . -f 1)   # the name slurmd takes for its own
cpus=$(nproc)
export SLURM_CONF=$state/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=regiontools
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$state/munge.socket
StateSaveLocation=$state/state
SlurmdSpoolDir=$state/spool
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd.pid
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
ReturnToService=2
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SlurmctldLogFile=$state/log/slurmctld.log
SlurmdLogFile=$state/log/slurmd.log
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld
slurmd
for _ in $(seq 60); do
  [ "$(sinfo --noheader --format=%T 2>/dev/null)" = idle ] && break
  sleep 1
done
[ "$(sinfo --noheader --format=%T)" = idle ] || { echo "the node is not idle"; sinfo; exit 1; }

# The workflow, in two copies of its folder: once through the profile, once on local cores.
for run in slurm local; do
  mkdir -p "$state/$run"
  cp -R examples/workflow/Snakefile examples/workflow/data examples/workflow/reference \
    examples/workflow/profiles "$state/$run/"
  rm -rf "$state/$run"/data/*_* "$state/$run"/reference/*.fai
done
programs=(regionsift="$build/regionsift" regionmark="$build/regionmark")
(cd "$state/slurm" && snakemake --profile profiles/slurm --config "${programs[@]}" \
  >"$state/log/snakemake-slurm.log" 2>&1) || { cat "$state/log/snakemake-slurm.log"; exit 1; }
(cd "$state/local" && snakemake --cores 2 --config "${programs[@]}" \
  >"$state/log/snakemake-local.log" 2>&1) || { cat "$state/log/snakemake-local.log"; exit 1; }
diff -r "$state/local/results" "$state/slurm/results"

# Each of the 15 cluster jobs (two programs and three segments for each of three samples) was
# given a SLURM job id, ran under it (its output file names it) and finished.
submitted=$(sed -n "s/.*with external jobid '\([0-9]*\)'.*/\1/p" "$state/log/snakemake-slurm.log" |
  sort -n)
ran=$(cd "$state/slurm" && find . -maxdepth 1 -name 'slurm-*.out' |
  sed 's|^\./slurm-\([0-9]*\)\.out$|\1|' | sort -n)
[ "$(wc -w <<<"$submitted")" -eq 15 ] && [ "$submitted" = "$ran" ] ||
  { echo "expected 15 SLURM jobs, each with its output file"; echo "submitted:" $submitted;
    echo "output files of:" $ran; exit 1; }
for id in $ran; do
  grep -q "Finished job" "$state/slurm/slurm-$id.out" ||
    { echo "SLURM job $id did not finish its snakemake job"; cat "$state/slurm/slurm-$id.out";
      exit 1; }
done
[ -z "$(squeue --noheader)" ] || { echo "jobs left in the queue"; squeue; exit 1; }
echo "slurm-test: 15 SLURM jobs on one node gave the outputs of a local run"
