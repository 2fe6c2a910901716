#!/bin/sh
# Runs a test program with a private D-Bus session bus and a gnome-keyring
# of its own, in a temporary home folder: the user's bus and keyring are
# never reached. Without dbus-run-session or gnome-keyring-daemon the
# program is still run and told so (TY_KEYRING_MISSING), so that it fails
# under CI=true and skips elsewhere.
set -u
program=$1
shift

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        TY_PRIVATE_SECRET_SERVICE=1 TY_KEYRING_MISSING="$tool not found" exec "$program" "$@"
    fi
done

home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -m 700 "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" \
       XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK

dbus-run-session -- sh -c '
    # The keyring "login" is made and unlocked with a throwaway password.
    printf "test-only" | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$HOME/keyring.log" 2>&1 &
    keyring=$!
    # The program starts once the keyring answers on the bus (a busy machine
    # can take a while), or after 60 s, when it finds no keychain and fails.
    tries=0
    while [ $tries -lt 600 ] && ! dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets \
            2>/dev/null | grep -q "boolean true"; do
        sleep 0.1
        tries=$((tries + 1))
    done
    TY_PRIVATE_SECRET_SERVICE=1 "$@"
    rc=$?
    kill "$keyring" 2>/dev/null
    wait "$keyring" 2>/dev/null
    exit $rc
' sh "$program" "$@"
