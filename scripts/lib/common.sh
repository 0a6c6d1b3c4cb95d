# shellcheck shell=bash
# Shell helpers shared by scripts/test and .ci/run (bash). Sourcing it moves to the root of the
# checkout and sets kivo_jobs, the build and test parallelism: KIVO_JOBS when set, otherwise
# the number of processors.

cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
kivo_jobs=${KIVO_JOBS:-$(nproc)}
kivo_failures=()

# Runs a command as root: directly when already root, otherwise through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "not root and no sudo: cannot run $*" >&2
        return 1
    fi
}

# ensure_packages package...: installs with apt-get whichever of the Debian packages is not
# installed yet, and does nothing (no apt-get at all) when every one is. A name ending in
# :i386 needs the i386 architecture, which is added first.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "==> installing ${missing[*]}"
    if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
       ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386 || return 1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" </dev/null
}

# step name command...: runs one step, and records its name when it fails.
step() {
    local name=$1
    shift
    echo "==> $name"
    if "$@"; then
        return 0
    fi
    echo "==> FAILED: $name" >&2
    kivo_failures+=("$name")
    return 1
}

# preset_steps preset [launcher...]: the preset's workflow in CMakePresets.json (configure,
# build, tests), which stops at the first step that fails and names it, run under the launcher
# command when one is given (setarch for the ThreadSanitizer build: the whole workflow then
# runs without address randomization, which costs the build nothing). The build and the tests
# take kivo_jobs through the variables that cmake --build and ctest read.
preset_steps() {
    local preset=$1
    shift
    step "$preset: workflow" env CMAKE_BUILD_PARALLEL_LEVEL="$kivo_jobs" \
        CTEST_PARALLEL_LEVEL="$kivo_jobs" "$@" cmake --workflow --preset "$preset"
}

# finish program: prints the closing line and answers the exit status.
finish() {
    if [ ${#kivo_failures[@]} -eq 0 ]; then
        echo "$1: all steps passed"
        return 0
    fi
    local failed
    failed=$(printf '%s, ' "${kivo_failures[@]}")
    echo "$1: FAILED (${failed%, })"
    return 1
}
