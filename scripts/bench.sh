#!/bin/sh
# Runs every performance benchmark and prints one table: each goal, the measured ratio
# (a median against a baseline measured in the same run), the target, whether it is met
# and the ratio's spread over the rounds. Builds the benchmark targets with cmake --build
# into a Release build directory (build-bench, or $BUILD_DIR: -O3, whatever it was
# configured with before), generates the large inputs into a temporary directory that is
# removed afterwards, and runs the GL benchmarks under a private virtual X server. The
# table starts with the machine: its processor, how many processors the run may use, and
# the load average before the run, so that tables of different machines can be told
# apart.
#
#   scripts/bench.sh            takes about ten minutes
#
# The figures are medians of several runs; on a busy machine they move, so compare the
# spread printed with each result before trusting a ratio near its target. Run under
# taskset (taskset -c 2,3 scripts/bench.sh) it measures a machine of those processors.
set -eu

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build-bench}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
JOBS=${JOBS:-2}
TARGETS="bench_make_inputs formats_goals gpu_load_goals gpu_png_goals filedialog_scan_bench filedialog_frame_bench app_frame_bench
  app_async_load_bench app_scene_bench app_many_objects_bench app_panel_bench app_scene_file_bench scene_pick_bench startup_bench bench_bare_window bench_first_frame_shim idle_cpu_bench app
  hostile_file_tests filedialog_fs_tests app_tests"

# Release, -O3, even in a directory configured otherwise before.
cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
BUILD_FLAGS=$(sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:STRING=//p' "$BUILD_DIR/CMakeCache.txt")
# The machine, before anything of the run loads it.
CPU_MODEL=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
MACHINE="machine: ${CPU_MODEL:-unknown processor}; $(nproc) of $(nproc --all) processors for this run; load average before the run $(cut -d' ' -f1-3 /proc/loadavg); build Release ($BUILD_FLAGS)"
# shellcheck disable=SC2086
for target in $TARGETS; do
  cmake --build "$BUILD_DIR" -j "$JOBS" --target "$target" >/dev/null
done

# The hostile rows below look at folders as an unprivileged user, who cannot enter a
# private work folder: they keep the usual temporary folder.
SHARED_TMPDIR=${TMPDIR:-/tmp}
WORK=$(mktemp -d "$SHARED_TMPDIR/editor-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM
# The dialog benchmarks make their scratch directories under TMPDIR too.
export TMPDIR="$WORK"
# The editor started by the start-up and idle benchmarks keeps its window layout in a
# config folder of the run's own: the user's saved layout must not change what is
# measured, nor a benchmark's layout replace the user's.
export XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state"
RESULTS="$WORK/results.tsv"
: >"$RESULTS"
BIN="$BUILD_DIR/bin"

. ./scripts/lib/xserver.sh
xrun() {
  under_xvfb "$@"
}

# Each benchmark prints lines
# "GOAL<tab>goal<tab>measured<tab>comparison<tab>target<tab>how[<tab>spread]" and
# "INFO<tab>what<tab>measured<tab>how" for figures printed below the table without a
# goal; everything else it prints goes to the log.
INFOS="$WORK/infos.tsv"
: >"$INFOS"
run() {
  echo "running: $*" >&2
  if ! "$@" >"$WORK/out" 2>"$WORK/err"; then
    echo "failed: $*" >&2
    cat "$WORK/err" >&2
    FAILED=1
  fi
  grep '^GOAL' "$WORK/out" >>"$RESULTS" || true
  grep '^INFO' "$WORK/out" >>"$INFOS" || true
}
FAILED=0

echo "generating inputs in $WORK" >&2
"$BIN/bench_make_inputs" "$WORK"
# A photograph-like 4096 x 4096 JPEG, and the grid as a binary glTF file written by the
# editor's own exporter.
convert -size 4096x4096 -seed 7 plasma:fractal -quality 90 "$WORK/photo4096.jpg"
"$BIN/formats_goals" make-glb "$WORK/grid.obj" "$WORK/grid.glb"

cd "$BIN" # the editor's programs find ../resource and ../textures from here
# The OBJ loads on the two idlest processors of the run, LoadObj and the one-thread load
# on one of them: FILE ROUNDS TARGET and the rows beyond time and peak memory.
run xrun ./gpu_load_goals obj "$WORK/grid.obj" 7 0.25 one-thread floor
run xrun ./gpu_load_goals obj "$WORK/quads.obj" 7 0.25 one-thread floor
run xrun ./gpu_load_goals obj "$WORK/groups.obj" 5 0.8
run xrun ./gpu_load_goals obj "$WORK/bare.obj" 5 0.6
run xrun ./gpu_load_goals obj "$WORK/concave.obj" 5 0.8 peak-vs-loadobj
run ./gpu_load_goals shapes "$WORK/grid.obj" 5
run ./gpu_load_goals shapes "$WORK/bare.obj" 5
run ./scene_pick_bench "$WORK/grid.obj" 2000
run xrun ./gpu_png_goals "$WORK/rgba4096.png" 7
run xrun ./gpu_png_goals "$WORK/rgb8192.png" 5
run ./formats_goals jpeg "$WORK/photo4096.jpg" 15
run ./formats_goals glb "$WORK/grid.glb" 15
# Writes its scene's files into the work directory and removes them when done.
run ./formats_goals export "$WORK" 15
run ./filedialog_scan_bench 100000 15
run ./filedialog_frame_bench 100000 300
run xrun ./app_frame_bench 200
# Writes the scene's files into the work directory and removes them when done.
run xrun ./app_scene_bench open "$WORK" 11
run xrun ./app_scene_bench frame "$WORK" 3
# Writes five small models into the work directory and removes them once loaded.
run xrun ./app_many_objects_bench "$WORK" 5
run xrun ./app_panel_bench 15
# Writes a 10,000-object scene with its 15 files into $WORK/many; the scaling row runs itself
# twice under callgrind (valgrind), at 1,000 and at 10,000 objects.
run ./app_scene_file_bench save "$WORK" 7
# The same scene with bigger models: opened as the editor opens it against its files loaded plainly.
run xrun ./app_scene_file_bench open "$WORK" 5
run ./app_scene_file_bench scaling "$WORK"
# Writes its own 300 MB OBJ into the work directory and removes it when done.
run xrun ./app_async_load_bench "$WORK" 1263 11
run xrun ./startup_bench "$BIN/app" "$BIN/bench_bare_window" "$BIN/libbench_first_frame_shim.so" 11
run xrun ./idle_cpu_bench "$BIN/app" 10

# The hostile-input rows of the tests, in this normal build: each row's CPU time and
# peak memory against the goals the tests bound only loosely (they also run under the
# sanitizers). The rows write their costs to EDITOR_ROW_COSTS.
ROWS="$WORK/rows.tsv"
: >"$ROWS"
export EDITOR_ROW_COSTS="$ROWS"
for program in hostile_file_tests filedialog_fs_tests app_tests; do
  TMPDIR="$SHARED_TMPDIR" run xrun "./$program" --gtest_filter='Hostile*'
done
unset EDITOR_ROW_COSTS
awk -F '\t' '
  { rows++; if ($1 > cpu) { cpu = $1; slow = $3 } if ($2 > peak) { peak = $2; big = $3 } }
  END {
    printf "GOAL\tHostile input rows: slowest (CPU s)\t%.3f\t<=\t2\tmax of %d rows: %s\n", cpu, rows, slow
    printf "GOAL\tHostile input rows: largest (MB)\t%.1f\t<=\t1024\tpeak RSS growth, max of %d rows: %s\n",
      peak / 1048576, rows, big
  }' "$ROWS" >>"$RESULTS"

echo "$MACHINE"
echo "load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -F '\t' '
  BEGIN {
    printf "%-50s %9s %8s  %-4s  %-13s  %s\n", "Goal", "Measured", "Target", "Met", "Spread", \
      "How measured (medians, min-max)"
    line = "----------------------------------------------------------------------------------------------------"
    print line
  }
  {
    met = ($4 == "<=") ? ($3 <= $5) : ($3 < $5)
    spread = (NF >= 7 && $7 != "") ? $7 : "-"
    printf "%-50s %9.3f %8s  %-4s  %-13s  %s\n", $2, $3, $4 $5 + 0, met ? "yes" : "NO", spread, $6
    total++; if (met) passed++
  }
  END { print line; printf "%d of %d goals met\n", passed, total }
' "$RESULTS"
if [ -s "$INFOS" ]; then
  echo "For information, no goal:"
  awk -F '\t' '{ printf "  %-48s %9.3f  %s\n", $2, $3, $4 }' "$INFOS"
fi
exit "$FAILED"
