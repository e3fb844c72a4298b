# checks.sh: the checks of the shell tests, sourced by each of them.
# check WHAT COMMAND... runs COMMAND and reports WHAT as ok or FAIL;
# checks_done prints the tally and succeeds only if nothing failed.
passed=0
failed=0
check() {
    local what=$1; shift
    if "$@"; then echo "ok: $what"; passed=$((passed + 1)); else echo "FAIL: $what"; failed=$((failed + 1)); fi
}
checks_done() {
    echo "$passed passed, $failed failed"
    [ "$failed" = 0 ]
}
