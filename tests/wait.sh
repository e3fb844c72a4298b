# wait.sh: waiting on a state, for the shell tests (sourced by checks.sh and
# wine_env.sh) and tools/with-display.sh.
# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds, every tenth
# of a second, for SECONDS (whole or with decimals) at most; succeeds as soon
# as COMMAND does, fails when the time is up. COMMAND runs once more at the
# end, so that a slow COMMAND always gets its last look.
wait_until() {
    local limit=$1 whole frac end
    shift
    whole=${limit%.*}
    frac=000000
    [[ $limit == *.* ]] && frac=${limit#*.}000000
    end=$(( ${EPOCHREALTIME/[.,]/} + 10#${whole:-0} * 1000000 + 10#${frac:0:6} ))
    while (( ${EPOCHREALTIME/[.,]/} < end )); do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}
