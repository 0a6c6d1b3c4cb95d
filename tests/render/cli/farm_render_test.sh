#!/usr/bin/env bash
# scripts/farm-render on a Slurm cluster of one node started on this machine (needs root):
# the animation rendered as 4 array tasks of 2 frames equals one local kivo_render byte for
# byte; a task cancelled while it runs leaves no partial frame and is named in the job's
# summary, and the command that the summary gives renders only the frames that are missing.
# The cluster is stopped at the end, whatever the result.
#
#   tests/render/cli/farm_render_test.sh BIN_DIR WORK_DIR
#
# BIN_DIR holds kivo_render, the plug-in and kivo_make_samples; WORK_DIR (emptied) gets the
# cluster's folders, the frames and the logs.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
if [ $# -ne 2 ]; then
    echo "usage: $0 BIN_DIR WORK_DIR" >&2
    exit 2
fi
bin=$(realpath "$1")
work=$(realpath -m "$2")
# shellcheck source=one_node_slurm.sh
source "$here/one_node_slurm.sh"

fail() {
    echo "farm_render_test: FAILED: $*" >&2
    exit 1
}
trap 'slurm_cluster_stop || echo "farm_render_test: the cluster did not stop cleanly" >&2' EXIT
trap 'exit 130' INT TERM

rm -rf "$work"
mkdir -p "$work"/{local,slow-local}
slurm_cluster_start "$work/cluster" || fail "no Slurm cluster on this machine (see above)"
"$bin/kivo_make_samples" "$work/samples" >/dev/null || fail "kivo_make_samples"

# farm ARGS...: the farm command as a user runs it, bounded in time, its jobs marked as the
# cluster's (see one_node_slurm.sh).
farm() {
    env "$slurm_marker" timeout 300 "$root/scripts/farm-render" "$@" \
        --kivo-render "$bin/kivo_render" --textures "$work/samples"
}

# same_frames DIR_A DIR_B PREFIX [COUNT]: every one of the COUNT (8) frames PREFIX_NNNN.png in
# DIR_B equals the one in DIR_A, byte for byte.
same_frames() {
    local n name
    for n in $(seq 1 "${4:-8}"); do
        name=$(printf '%s_%04d.png' "$3" "$n")
        cmp -s "$1/$name" "$2/$name" || fail "$2/$name differs from the local render $1/$name"
    done
}

# ranges_text N...: ascending numbers as farm-render writes them, e.g. "3-4, 7".
ranges_text() {
    local text="" first="" last="" n
    for n in "$@" end; do
        if [ -n "$last" ] && [ "$n" != end ] && [ "$n" -eq $((last + 1)) ]; then
            last=$n
            continue
        fi
        if [ -n "$first" ]; then
            if [ "$first" -eq "$last" ]; then text+="$first, "; else text+="$first-$last, "; fi
        fi
        first=$n last=$n
    done
    echo "${text%, }"
}

points_of() {
    sed -n 's/^  shading points *\([0-9,]*\)\( .*\)\{0,1\}$/\1/p' "$1" | head -n 1
}

# Two CPUs per task where the machine has them, to show the tasks' render threads.
cpus=$(($(nproc) >= 2 ? 2 : 1))
echo "== the animation as 4 tasks of 2 frames, $cpus CPUs each"
"$bin/kivo_render" "$root/scenes/noise_animation.json" --textures "$work/samples" \
    --output "$work/local/noise_####.png" --frames 1-8 >"$work/local.txt" ||
    fail "the local render"
farm "$root/scenes/noise_animation.json" --output "$work/farm/noise_####.png" \
    --frames-per-task 2 --cpus-per-task "$cpus" --wait >"$work/farm.txt"
status=$?
cat "$work/farm.txt"
[ "$status" -eq 0 ] || fail "farm-render exited with $status"
grep -Eq '^job [0-9]+: 4 tasks, 4 done, 0 failed$' "$work/farm.txt" || fail "not 4 tasks done"
grep -Eq '^  frames written +8$' "$work/farm.txt" || fail "not 8 frames written"
[ "$(points_of "$work/farm.txt")" = "$(points_of "$work/local.txt")" ] ||
    fail "shading points: $(points_of "$work/farm.txt") on the farm, $(points_of "$work/local.txt") here"
same_frames "$work/local" "$work/farm" noise
for log in "$work"/farm/farm-logs/*.log; do
    grep -q "with $cpus threads" "$log" || fail "$log: a task not rendering with its $cpus CPUs"
done
echo "8 frames equal the local render byte for byte"

echo "== the 3D camera move as tasks of 6 frames"
"$bin/kivo_render" "$root/scenes/camera_move.json" --textures "$work/samples" \
    --output "$work/local3d/move_####.png" >"$work/local3d.txt" || fail "the local 3D render"
frames3d=$(find "$work/local3d" -name 'move_*.png' | wc -l)
[ "$frames3d" -gt 1 ] || fail "the camera move rendered $frames3d frames"
farm "$root/scenes/camera_move.json" --output "$work/farm3d/move_####.png" \
    --frames-per-task 6 --cpus-per-task "$cpus" --wait >"$work/farm3d.txt"
status=$?
cat "$work/farm3d.txt"
[ "$status" -eq 0 ] || fail "farm-render of the camera move exited with $status"
grep -Eq "^  frames written +$frames3d\$" "$work/farm3d.txt" || fail "not $frames3d frames written"
same_frames "$work/local3d" "$work/farm3d" move "$frames3d"
echo "$frames3d frames of the camera move equal the local render byte for byte"

echo "== a task cancelled while it renders, then the same command again"
# Slower frames than the shipped ones, so that a task is caught between its two frames.
python3 - "$root/scenes/noise_animation.json" "$work/slow.json" <<'EOF' || fail "slow scene"
import json, sys
scene = json.load(open(sys.argv[1]))
scene["image"].update(width=640, height=640, samples=8)
json.dump(scene, open(sys.argv[2], "w"), indent=2)
EOF
"$bin/kivo_render" "$work/slow.json" --textures "$work/samples" \
    --output "$work/slow-local/slow_####.png" --frames 1-8 >/dev/null || fail "the local render"
slow=("$work/slow.json" --output "$work/slow-farm/slow_####.png" --frames-per-task 2
      --cpus-per-task 1)
farm "${slow[@]}" --wait >"$work/cancelled.txt" &
farm_pid=$!
submitted() { grep -q '^submitted job [0-9]' "$work/cancelled.txt"; }
slurm_wait_for 60 "submission" submitted || fail "farm-render submitted nothing"
job=$(sed -n 's/^submitted job \([0-9][0-9]*\):.*/\1/p' "$work/cancelled.txt")

# Task 1 renders frames 3 and 4: it is cancelled once frame 3 is written.
task_between_frames() {
    [ "$(squeue --noheader --jobs="${job}_1" --format=%T 2>/dev/null)" = RUNNING ] &&
        [ -f "$work/slow-farm/slow_0003.png" ]
}
slurm_wait_for 120 "task ${job}_1 running with frame 3 written" task_between_frames ||
    fail "task ${job}_1 never ran"
scancel "${job}_1" || fail "scancel ${job}_1"
echo "cancelled task ${job}_1"
wait "$farm_pid"
status=$?
cat "$work/cancelled.txt"
[ "$status" -eq 1 ] || fail "farm-render exited with $status after a task was cancelled"
[ ! -e "$work/slow-farm/slow_0004.png" ] ||
    fail "frame 4 was written before the task was cancelled: make the frames slower"
grep -Eqx "job $job: 4 tasks, 3 done, 1 failed" "$work/cancelled.txt" ||
    fail "the summary does not count 3 tasks done and 1 failed"
grep -Fq "  task ${job}_1 (frames 3-4): ended before it finished" "$work/cancelled.txt" ||
    fail "the summary does not name the cancelled task"
left=$(find "$work/slow-farm" -path "$work/slow-farm/farm-logs" -prune -o -type f -printf '%f\n' |
    sort)
echo "files left by job $job:" "$(echo "$left" | tr '\n' ' ')"
missing=()
for n in 1 2 3 4 5 6 7 8; do
    frame=$(printf "slow_%04d.png" "$n")
    if [ -e "$work/slow-farm/$frame" ]; then
        cmp -s "$work/slow-local/$frame" "$work/slow-farm/$frame" ||
            fail "$frame differs from the local render: a partial frame"
    else
        missing+=("$n")
    fi
done
[ "$(echo "$left" | wc -l)" -eq $((8 - ${#missing[@]})) ] ||
    fail "files other than whole frames left in $work/slow-farm"
grep -Eq "^  frames written +$((8 - ${#missing[@]}))$" "$work/cancelled.txt" ||
    fail "the summary does not count the $((8 - ${#missing[@]})) frames written"
existing=("$work"/slow-farm/slow_*.png)
stamps_before=$(stat -c '%n %.9Y' "${existing[@]}")
expected=$(ranges_text "${missing[@]}")
grep -Fqx "frames still missing: $expected" "$work/cancelled.txt" ||
    fail "the summary does not name frames $expected as missing"

# The command that the summary gives for the missing frames, run as printed.
resume=$(sed -n 's/^render them with: //p' "$work/cancelled.txt")
[ -n "$resume" ] || fail "no command for the missing frames"
env "$slurm_marker" timeout 300 bash -c "$resume" >"$work/resume.txt"
status=$?
cat "$work/resume.txt"
[ "$status" -eq 0 ] || fail "farm-render (again) exited with $status"
grep -Eq "^submitted job [0-9]+: [0-9]+ tasks? for frames $expected \($((8 - ${#missing[@]})) of 8 exist\)$" \
    "$work/resume.txt" || fail "the second run did not submit exactly frames $expected"
grep -Eq "^  frames written +${#missing[@]}$" "$work/resume.txt" ||
    fail "the second run did not write ${#missing[@]} frames"
stamps_after=$(stat -c '%n %.9Y' "${existing[@]}")
[ "$stamps_before" = "$stamps_after" ] || fail "frames that existed were rendered again"
same_frames "$work/slow-local" "$work/slow-farm" slow
echo "frames ${expected} rendered again, all 8 equal the local render byte for byte"

echo "== a task that fails: --strict with bitmaps missing from the texture folder"
mkdir -p "$work/no-bitmaps"
env "$slurm_marker" timeout 300 "$root/scripts/farm-render" "$root/scenes/noise_animation.json" \
    --output "$work/strict/noise_####.png" --frames 1-2 --frames-per-task 2 --wait \
    --kivo-render "$bin/kivo_render" --textures "$work/no-bitmaps" -- --strict >"$work/strict.txt"
status=$?
cat "$work/strict.txt"
[ "$status" -eq 1 ] || fail "farm-render exited with $status after a task failed"
grep -Eqx "job [0-9]+: 1 task, 0 done, 1 failed" "$work/strict.txt" ||
    fail "the summary does not count the failed task"
grep -Eq "^  task [0-9]+_0 \(frames 1-2\): exit status 1, log " "$work/strict.txt" ||
    fail "the summary does not give the task's exit status"
grep -Eq "^    kivo_render: error: --strict" "$work/strict.txt" ||
    fail "the summary does not give the task's error"
grep -Fqx "frames still missing: 1-2" "$work/strict.txt" || fail "frames 1-2 not missing"
echo "farm_render_test: passed"
