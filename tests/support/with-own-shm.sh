#!/bin/sh
# A command with a /dev/shm of its own: a fresh tmpfs in a mount namespace of its own (in a user namespace of its own
# too where not run as root). JACK keeps its servers' table, shared memory, sockets and metadata database in /dev/shm,
# shared by all of a user's servers, and a server killed at the wrong moment (a test's end, a timeout, a session's
# end) leaves a database that no later server of that user gets past: every later test's server, and the user's own
# JACK, would hang at its start. In a /dev/shm of its own a test's server shares nothing with another test's or the
# user's, and what it leaves goes with the namespace. VELMORA_OWN_SHM=1 tells the command it has one
# (tests/support/JackDummyDevice); where no namespace can be made the command runs without it.
# Usage: with-own-shm.sh command [args...]
[ -n "${VELMORA_OWN_SHM:-}" ] && exec "$@"

if [ "$(id -u)" -eq 0 ]; then
    namespaces="--mount"
else
    namespaces="--user --map-root-user --mount"
fi

# unshare without --fork, and the shell's exec, run the command in this very process (a caller's $! stays its id).
# shellcheck disable=SC2086,SC2016
unshare $namespaces --propagation private true 2>/dev/null \
    && exec unshare $namespaces --propagation private \
            sh -c 'mount -t tmpfs -o mode=1777 velmora-shm /dev/shm && VELMORA_OWN_SHM=1 exec "$@"; exec "$@"' sh "$@"
exec "$@"
