#!/bin/sh
# run-with-silent-dns.sh RESOLV_CONF PROGRAM [ARGUMENTS...]: runs PROGRAM in a network of its own
# that holds only the loopback interface, with RESOLV_CONF in place of /etc/resolv.conf, so that its
# name lookups reach nothing but the name server that PROGRAM serves on 127.0.0.1:53. As root (CI)
# the namespaces are made directly, otherwise inside a user namespace where this system allows it.
set -eu

user=""
[ "$(id -u)" -eq 0 ] || user="--user --map-root-user"

# shellcheck disable=SC2086 # user holds zero or two options
exec unshare $user --mount --net -- \
    sh -c 'ip link set lo up && mount --bind "$0" /etc/resolv.conf && exec "$@"' "$@"
