// The cores this process may run on: its affinity, as taskset, a container or a batch system
// (Slurm's cgroups) set it, at least one. What the programs size their thread pools by, rather
// than the machine's core count, so a job given two cores of sixteen starts two workers.
#pragma once

int coresThisProcessMayUse();
