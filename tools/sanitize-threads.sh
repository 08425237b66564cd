#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the programs of the tests labelled "threads" (the file jobs' helper threads, the undo
# journal's writing thread) with ThreadSanitizer in build-tsan and runs those tests. Any report
# fails the run. The database fault tests are not among them: they stop and start servers (fork
# and exec) while the job's threads run, after which the sanitizer's reports are not to be
# trusted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-tsan
"$root/tools/setup.sh" --configure-only "$build" -DKORVANE_SANITIZE_THREAD=ON -DKORVANE_BUILD_BENCH=OFF
cd "$build"
# The test programs of the label are targets of the same names; the scripts run korvane-cli.
mapfile -t tests < <(ctest -N -L threads | sed -n 's/^ *Test *#[0-9]*: \(test_[a-z0-9_]*\)$/\1/p')
cmake --build "$build" -j"$(nproc)" --target korvane-cli "${tests[@]}"
# die_after_fork=0: the scripts' children only execute other programs.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 die_after_fork=0 suppressions=$root/tools/tsan.supp"
ctest --output-on-failure -j2 -L threads "$@"
