#!/usr/bin/env bash
# The ./dev script as a newcomer meets it: help is printed (never taken as a test or benchmark filter), an
# unknown command prints the usage and fails, and a user without root or sudo is told which packages to
# install instead of meeting "sudo: command not found" or sudo's refusal. Usage: dev_script.sh [ROOT]
set -uo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
fail=0
check() { # check NAME CONDITION-RESULT
    if [ "$2" -ne 0 ]; then
        echo "FAILED: $1"
        fail=1
    fi
}

for args in "help" "--help" "bench --help" "test --help" "fuzz -h"; do
    # shellcheck disable=SC2086
    out="$(timeout 20 bash "$root/dev" $args 2>&1)"
    rc=$?
    [ $rc -eq 0 ] && grep -q './dev bench \[filter\]' <<<"$out"
    check "./dev $args prints the usage and succeeds (status $rc)" $?
done

out="$(timeout 20 bash "$root/dev" no-such-command 2>&1)"
rc=$?
[ $rc -eq 2 ] && grep -q './dev run' <<<"$out"
check "an unknown command prints the usage and fails (status $rc)" $?

# A copy of the script that needs one package no machine has, run as a user without sudo: the PATH holds
# only the tools the script needs, no sudo, and `id` is a shell function the script inherits that answers
# as an ordinary user's does, so the road is the same whether the test runs as root (CI) or not, and no
# file of the test needs a mode of its own.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
sed 's/^PACKAGES=(/PACKAGES=(kv-no-such-package /' "$root/dev" >"$scratch/dev"
grep -q 'kv-no-such-package' "$scratch/dev"
check "the test's copy of ./dev names the missing package" $?
mkdir -p "$scratch/bin"
for tool in bash sed grep dpkg-query dirname cat printf nproc; do
    p="$(command -v "$tool")" && ln -s "$p" "$scratch/bin/$tool"
done
real_id="$(command -v id)"
id() {
    if [ "${1:-}" = -u ]; then echo 1000; else "$real_id" "$@"; fi
}
export -f id
export real_id
out="$(cd "$scratch" && timeout 20 env PATH="$scratch/bin" "$scratch/bin/bash" ./dev run 2>&1)"
rc=$?
[ $rc -eq 1 ] && grep -q 'apt-get install --no-install-recommends kv-no-such-package' <<<"$out" &&
    ! grep -q 'command not found' <<<"$out"
check "without sudo ./dev names the missing packages and the command (status $rc): $out" $?

# sudo is there but refuses this user (no rights, no terminal to ask a password at): the same naming road,
# never sudo's own refusal as the last word. sudo is a function too, answering as a refusing sudo does.
sudo() {
    echo "sudo: a password is required" >&2
    return 1
}
export -f sudo
out="$(cd "$scratch" && timeout 20 env PATH="$scratch/bin" "$scratch/bin/bash" ./dev run </dev/null 2>&1)"
rc=$?
[ $rc -eq 1 ] && grep -q 'apt-get install --no-install-recommends kv-no-such-package' <<<"$out" &&
    ! grep -q 'installing:' <<<"$out"
check "with a sudo that refuses ./dev names the missing packages and the command (status $rc): $out" $?

# A sudo that lets the user in is used for the install.
sudo() { return 0; }
export -f sudo
out="$(cd "$scratch" && timeout 20 env PATH="$scratch/bin" "$scratch/bin/bash" ./dev run </dev/null 2>&1)"
grep -q 'installing: kv-no-such-package' <<<"$out" && ! grep -q 'install them as root' <<<"$out"
check "with a sudo that lets the user in ./dev installs through it: $out" $?
unset -f sudo
[ $fail -eq 0 ] && echo "dev script: all checks passed"
exit $fail
