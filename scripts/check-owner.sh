#!/usr/bin/env bash
# check-owner.sh PATH...: stops with a hint when one of the given build folders holds files that
# are not the user's own, such as those left by a build run through sudo; the build would fail
# part-way on them.
set -euo pipefail

if [ "$(id -u)" -eq 0 ]; then
    exit 0
fi

foreign=()
for path in "$@"; do
    if [ -e "$path" ] && [ -n "$(find "$path" ! -user "$(id -u)" -print -quit 2>/dev/null)" ]; then
        foreign+=("$path")
    fi
done

if [ ${#foreign[@]} -gt 0 ]; then
    echo "These folders hold files that are not yours, left by an earlier build as root: ${foreign[*]}" >&2
    echo "Give them back to you as root, e.g. sudo chown -R $(id -un): ${foreign[*]}" >&2
    echo "(or su -c 'chown -R $(id -un): ${foreign[*]}'), or delete them, then run this again." >&2
    exit 1
fi
