#!/bin/sh
# Runs a command as "kestvormel-test", a user without privileges that the tests make for themselves the
# first time (and reuse after): as root, a program meets what it meets on a user's desktop only this way.
# The command gets no privileges, no groups but the user's own and none of root's session (bus, X
# authority); it makes its own home, XDG and temporary folders. Only root can do this.
# usage: as_test_user.sh COMMAND [ARG...]
set -u
user=kestvormel-test
[ "$(id -u)" -eq 0 ] || { echo "as_test_user.sh: only root can run a command as $user"; exit 1; }
for tool in useradd setpriv; do
    command -v "$tool" >/dev/null || { echo "missing: $tool"; exit 1; }
done
tries=0
while ! id -u "$user" >/dev/null 2>&1; do
    # Tests that run side by side may make the user at once: useradd refuses while another holds the user
    # database, and the user is there once the other is done.
    error="$(useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$user" 2>&1)" && break
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || { echo "could not make the test user $user: $error"; exit 1; }
    sleep 0.2
done
exec setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --init-groups \
    env -u DBUS_SESSION_BUS_ADDRESS -u XAUTHORITY -u TMPDIR HOME=/nonexistent USER="$user" LOGNAME="$user" "$@"
