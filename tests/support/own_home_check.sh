#!/bin/bash
# A test program run by a user with their own home and XDG folders: whatever its tests save through the
# file dialog, the settings or the standard paths, the user's folders stay as they were, and the program's
# own folders are gone from the temporary folder when it ends, as is the home a killed one left there.
# usage: own_home_check.sh PROGRAM [ARGS...]
set -u
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/tmp/kv-test-home-2147483646-killed/config"
env -u KV_TEST_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    HOME="$root/home" TMPDIR="$root/tmp" QT_QPA_PLATFORM=offscreen "$@" >"$root/out.log" 2>&1
code=$?
if [ "$code" -ne 0 ]; then
    cat "$root/out.log"
    echo "FAIL: the test program ended with $code"
    exit 1
fi
written=$(cd "$root/home" && find . -mindepth 1)
if [ -n "$written" ]; then
    echo "FAIL: the tests wrote into the user's home:"
    echo "$written"
    exit 1
fi
left=$(cd "$root/tmp" && find . -mindepth 1 -maxdepth 1 -name 'kv-test-home-*')
if [ -n "$left" ]; then
    echo "FAIL: the tests' own home stayed in the temporary folder: $left"
    exit 1
fi
echo "passed"
