# Shared by own-home and own-display: runs one test program in a sandbox of its own and
# watches it for hangs. Sourced, not run.
#
# Sandbox: HOME, XDG_RUNTIME_DIR (0700), XDG_CACHE_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, TMPDIR and
# the session bus address point into a fresh folder that is removed afterwards, so no test shares
# the engine's profile, cache, runtime folder or bus with another test or touches the user's.
#
# Watchdog: a program still running after PLENIX_TEST_HANG_SECONDS (60) seconds is reported with
# the stacks of every thread of every process in its session (the engine's helper processes
# included), then killed; the wrapper exits 124. ctest's own timeout stays the outer bound.
# A program whose cases share one long-lived state (the main road's one bundle) touches the file
# named by PLENIX_TEST_HEARTBEAT as each case begins: the limit then counts from the last touch,
# so it bounds each case instead of the whole program.

plenix_sandbox=""
plenix_session=""

plenix_sandbox_make() {
    plenix_sandbox=$(mktemp -d "${TMPDIR:-/tmp}/plenix-test.XXXXXX") || exit 1
    mkdir -p "$plenix_sandbox"/{home,run,cache,config,data,tmp} || exit 1
    chmod 700 "$plenix_sandbox/run"
    export HOME="$plenix_sandbox/home"
    export XDG_RUNTIME_DIR="$plenix_sandbox/run"
    export XDG_CACHE_HOME="$plenix_sandbox/cache"
    export XDG_CONFIG_HOME="$plenix_sandbox/config"
    export XDG_DATA_HOME="$plenix_sandbox/data"
    export TMPDIR="$plenix_sandbox/tmp"
    # No session bus unless a test starts its own. Without an address the bus library forks to
    # launch one, and a child forked from a threaded sanitized program can deadlock in the
    # allocator and hang its parent.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$plenix_sandbox/run/no-session-bus"
}

# Every process of the test's session, the test program first.
plenix_session_processes() {
    [ -n "$plenix_session" ] || return 0
    ps -e -o pid=,sid= | awk -v sid="$plenix_session" '$2 == sid { print $1 }' | sort -n
}

plenix_session_kill() {
    local pids
    pids=$(plenix_session_processes)
    [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
    return 0
}

plenix_sandbox_remove() {
    plenix_session_kill
    [ -n "$plenix_sandbox" ] || return 0
    # A killed test leaves the small file systems it mounted inside; deepest first.
    awk -v top="$plenix_sandbox/" 'index($2, top) == 1 { print $2 }' /proc/self/mounts 2>/dev/null | sort -r |
        while read -r point; do umount -l "$point" 2>/dev/null; done
    rm -rf "$plenix_sandbox"
    return 0
}

# Prints the stacks of every process of the session. gdb attaches to each at once, in parallel,
# so a test whose engine runs half a dozen processes is reported within seconds.
plenix_report_stacks() {
    local seconds=$1 command=$2 pids pid out
    pids=$(plenix_session_processes)
    out="$plenix_sandbox/stacks"
    mkdir -p "$out"
    echo "watchdog: '$command' has run for $seconds s; the stacks of its processes follow." >&2
    if ! command -v gdb >/dev/null 2>&1; then
        echo "watchdog: gdb is not installed; no stacks." >&2
        return 0
    fi
    local readers=()
    for pid in $pids; do
        # Raised above a loaded machine where allowed, so the report comes in seconds.
        nice -n -10 timeout 20 gdb -batch -nx -q -p "$pid" \
            -ex 'set pagination off' -ex 'set print thread-events off' \
            -ex 'thread apply all bt 40' </dev/null >"$out/$pid" 2>&1 &
        readers+=($!)
    done
    # Only the readers: the test and the X server are children of this shell too.
    [ "${#readers[@]}" -eq 0 ] || wait "${readers[@]}"
    for pid in $pids; do
        echo "==== process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-300)" >&2
        grep -vE '^[0-9]+\s.*No such file or directory\.$|^\[Inferior |^\[New LWP|^\[Thread debugging|^Using host libthread_db|warning: (Unable|Could not)|^$' \
            "$out/$pid" >&2
    done
    echo "watchdog: '$command' hung; killed after $seconds s." >&2
}

# Runs the command in a session of its own and waits for it or for the watchdog.
plenix_run_watched() {
    local limit=${PLENIX_TEST_HANG_SECONDS:-60}
    # Listing the tests runs no test: no session or watchdog, whose clean-up CMake's test
    # discovery would otherwise wait on while it reads the list.
    case " $* " in
    *" --gtest_list_tests "*)
        "$@" </dev/null
        return
        ;;
    esac
    # A background child of a non-interactive shell never leads a process group, so setsid
    # makes it a session leader in place: its pid is the session's id.
    PLENIX_TEST_HEARTBEAT="$plenix_sandbox/heartbeat" setsid "$@" &
    local child=$!
    plenix_session=$child
    local marker="$plenix_sandbox/hung"
    local heartbeat="$plenix_sandbox/heartbeat"
    # The watchdog runs beside the test and takes the stacks itself. The test is waited for by
    # its own pid: `wait -n` over both could miss a test that ended before it was called.
    (
        trap - EXIT
        # The test may end before the first sleep starts.
        sleeper=
        trap '[ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null; exit 0' TERM
        deadline=$(($(date +%s) + limit))
        while :; do
            sleep 1 </dev/null >/dev/null 2>&1 &
            sleeper=$!
            wait "$sleeper" || exit 0
            if [ -e "$heartbeat" ]; then
                beat=$(stat -c %Y "$heartbeat" 2>/dev/null || echo 0)
                [ $((beat + limit)) -gt "$deadline" ] && deadline=$((beat + limit))
            fi
            [ "$(date +%s)" -ge "$deadline" ] && break
        done
        : >"$marker"
        plenix_report_stacks "$limit" "$*"
        plenix_session_kill
    ) &
    local watchdog=$! status
    wait "$child"
    status=$?
    if [ -e "$marker" ]; then
        wait "$watchdog" 2>/dev/null
        return 124
    fi
    kill "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
    return "$status"
}

# ctest ends a test that outlives its timeout with a signal: the test's session goes with it.
trap 'plenix_sandbox_remove' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
