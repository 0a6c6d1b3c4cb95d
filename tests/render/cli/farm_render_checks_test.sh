#!/usr/bin/env bash
# scripts/farm-render without a cluster: what it refuses before anything is submitted, and the
# array job it hands to sbatch. A stand-in sbatch on PATH records its arguments and answers a
# job id; the cases that must not submit show that it was never called.
#
#   tests/render/cli/farm_render_checks_test.sh BIN_DIR WORK_DIR
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
bin=$(realpath "$1")
work=$(realpath -m "$2")
# The interpreter itself, not a wrapper script that needs a PATH.
python=$(python3 -c 'import sys; print(sys.executable)')
failures=0

rm -rf "$work"
mkdir -p "$work/sbatch-bin" "$work/empty-bin" "$work/frames"
cat >"$work/sbatch-bin/sbatch" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$@" >"$work/sbatch.args"
echo 42
EOF
chmod +x "$work/sbatch-bin/sbatch"
"$bin/kivo_make_samples" "$work/samples" >/dev/null || exit 1
echo '{"image": {"width": 8,' >"$work/broken.json"
scene=$root/scenes/noise_animation.json

# farm PATH ARGS...: farm-render with that PATH.
farm() {
    local path=$1
    shift
    rm -f "$work/sbatch.args"
    env PATH="$path" "$python" "$root/scripts/farm-render" --no-wait \
        --kivo-render "$bin/kivo_render" "$@" >"$work/out.txt" 2>"$work/err.txt"
}

# expect NAME STATUS MESSAGE_FILE_OR_TEXT ARGS...: farm-render with farm_path as its PATH exits
# with STATUS, its standard error holds the text (or equals the file's content, when it names a
# file), and nothing was submitted.
farm_path=$work/sbatch-bin:$PATH
expect() {
    local name=$1 status=$2 message=$3 actual
    shift 3
    farm "$farm_path" "$@"
    actual=$?
    if [ -f "$message" ] && ! cmp -s "$message" "$work/err.txt"; then
        echo "FAILED: $name: standard error differs from kivo_render's:"
        diff "$message" "$work/err.txt"
        failures=$((failures + 1))
    elif [ ! -f "$message" ] && ! grep -qF -- "$message" "$work/err.txt"; then
        echo "FAILED: $name: no \"$message\" in: $(cat "$work/err.txt")"
        failures=$((failures + 1))
    elif [ "$actual" -ne "$status" ]; then
        echo "FAILED: $name: exit status $actual, not $status"
        failures=$((failures + 1))
    elif [ -e "$work/sbatch.args" ]; then
        echo "FAILED: $name: submitted all the same"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}

# kivo_render's own message for a scene and options, for the cases that must repeat it.
render_message() {
    local file=$1
    shift
    "$bin/kivo_render" "$@" --list-frames >/dev/null 2>"$file"
}

output=(--output "$work/frames/noise_####.png" --textures "$work/samples")
render_message "$work/broken.msg" "$work/broken.json"
render_message "$work/absent.msg" "$work/absent.json"
render_message "$work/range.msg" "$scene" "${output[@]}" --frames 7-12

farm "$work/empty-bin" "$scene" "${output[@]}"
if [ $? -eq 1 ] && grep -qF "farm-render: error: no sbatch on this machine" "$work/err.txt"; then
    echo "ok: no sbatch"
else
    echo "FAILED: no sbatch: $(cat "$work/err.txt")"
    failures=$((failures + 1))
fi
mkdir -p "$work/scene-dir"
"$python" - "$scene" "$work/scene-dir/scene.json" <<'EOF'
import json, sys
scene = json.load(open(sys.argv[1]))
scene["textureFolder"] = "../samples-of-scene"
json.dump(scene, open(sys.argv[2], "w"))
EOF
# Every other check comes before the one for sbatch, so that a machine without Slurm tells
# the scene's problems too.
for farm_path in "$work/sbatch-bin:$PATH" "$work/empty-bin"; do
    where=""
    [ "$farm_path" = "$work/empty-bin" ] && where=", no sbatch either"
    expect "a scene that does not load$where" 1 "$work/broken.msg" "$work/broken.json"
    expect "a scene that does not exist$where" 1 "$work/absent.msg" "$work/absent.json"
    expect "a range outside the animation$where" 2 "$work/range.msg" \
        "$scene" "${output[@]}" --frames 7-12
    expect "a plug-in that is not there$where" 1 \
        "plug-in $work/none.so: no such file on this machine (checked here" \
        "$scene" "${output[@]}" --plugin "$work/none.so"
    expect "a texture folder that is not there$where" 1 \
        "texture folder $work/none: no such readable folder on this machine (checked here" \
        "$scene" --output "$work/frames/noise_####.png" --textures "$work/none"
    expect "the scene's texture folder, relative to the scene$where" 1 \
        "texture folder $work/samples-of-scene: no such readable folder" \
        "$work/scene-dir/scene.json" --output "$work/frames/noise_####.png"
    expect "a scene from standard input$where" 1 \
        "a scene from standard input cannot go to the nodes" - "${output[@]}"
    expect "a kivo_render that is not there$where" 1 "kivo_render $work/none: no such program" \
        "$scene" "${output[@]}" --kivo-render "$work/none"
done

# What is submitted: only the missing frames of the range, in tasks as asked, with the Slurm
# options passed on. Frame 4 exists; frames 2 to 6 are asked for.
"$bin/kivo_render" "$scene" "${output[@]}" --frames 4-4 >/dev/null || exit 1
submitted() {
    local name=$1 summary=$2 expected=$3
    shift 3
    farm "$work/sbatch-bin:$PATH" "$scene" "${output[@]}" "$@"
    local args
    args=$(tr '\n' ' ' 2>/dev/null <"$work/sbatch.args")
    if ! grep -qxF "$summary" "$work/out.txt"; then
        echo "FAILED: $name: no \"$summary\" in: $(cat "$work/out.txt" "$work/err.txt")"
        failures=$((failures + 1))
    elif ! grep -qF "squeue --jobs=42" "$work/out.txt"; then
        echo "FAILED: $name: no word on how to look at the job in: $(cat "$work/out.txt")"
        failures=$((failures + 1))
    elif [[ "$args" != *"$expected"* ]]; then
        echo "FAILED: $name: sbatch got: $args"
        failures=$((failures + 1))
    else
        echo "ok: $name"
    fi
}
submitted "one frame per task" "submitted job 42: 4 tasks for frames 2-3, 5-6 (1 of 5 exist)" \
    "--array=0-3 " --frames 2-6
submitted "two frames per task" "submitted job 42: 2 tasks for frames 2-3, 5-6 (1 of 5 exist)" \
    "--array=0-1 " --frame-start 2 --frame-end 6 --frames-per-task 2
submitted "ranges of each task" "submitted job 42: 2 tasks for frames 2-3, 5-6 (1 of 5 exist)" \
    "2-3 5-6 -- $scene --textures $work/samples --output $work/frames/noise_####.png" \
    --frames 2-6 --frames-per-task 2
submitted "three frames per task" "submitted job 42: 3 tasks for frames 1-3, 5-8 (1 of 8 exist)" \
    "1-3 5-7 8-8 --" --frames-per-task 3
submitted "one frame, as kivo_render's --frames N" \
    "submitted job 42: 1 task for frames 6 (0 of 1 exist)" "--array=0-0 " --frames 6
submitted "Slurm's options" "submitted job 42: 1 task for frames 4 (1 of 1 exist)" \
    "--partition=render --cpus-per-task=6 --time=30:00 --mem=2G --account=films" \
    --frames 4-4 --force --partition render --cpus-per-task 6 --time 30:00 --mem 2G \
    --sbatch-arg=--account=films
# Nothing to submit needs no sbatch.
for farm_path in "$work/sbatch-bin:$PATH" "$work/empty-bin"; do
    where=""
    [ "$farm_path" = "$work/empty-bin" ] && where=", no sbatch"
    farm "$farm_path" "$scene" "${output[@]}" --frames 4-4
    status=$?
    if [ "$status" -eq 0 ] && [ ! -e "$work/sbatch.args" ] &&
        grep -qxF "nothing to render: frames 4 exist already (--force renders them again)" \
            "$work/out.txt"; then
        echo "ok: nothing missing, nothing submitted$where"
    else
        echo "FAILED: nothing missing$where: status $status," \
            "$(cat "$work/out.txt" "$work/err.txt")"
        failures=$((failures + 1))
    fi
done

# A value outside its parameter's range is kivo_render's warning, shown before submitting; the
# job goes ahead.
"$python" - "$scene" "$work/scene-dir/tile.json" "$work/samples" <<'EOF'
import json, sys
scene = json.load(open(sys.argv[1]))
scene["textures"]["stripes"]["params"]["tile"] = 99
scene["textureFolder"] = sys.argv[3]
json.dump(scene, open(sys.argv[2], "w"))
EOF
farm "$work/sbatch-bin:$PATH" "$work/scene-dir/tile.json" --output "$work/frames/tile_####.png" \
    --frames 1-2
status=$?
if [ "$status" -eq 0 ] && [ -e "$work/sbatch.args" ] &&
    grep -qF "warning: texture \"stripes\": tile 99 lies outside [0, 3]" "$work/err.txt" &&
    grep -qxF "submitted job 42: 2 tasks for frames 1-2 (0 of 2 exist)" "$work/out.txt"; then
    echo "ok: a warning shown, the job submitted"
else
    echo "FAILED: a warning: status $status, $(cat "$work/out.txt" "$work/err.txt")"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || {
    echo "farm_render_checks_test: $failures failed"
    exit 1
}
echo "farm_render_checks_test: passed"
