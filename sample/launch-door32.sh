#!/bin/sh
# Trovander for one call as a socket door: the BBS runs this with the caller's connection open on the
# descriptor it wrote into the node's DOOR32.SYS (line 2, comm type 2 on line 1), where line 1 of the
# node's trovd.cfg points. The descriptor is passed on to the door as it is.
#   Command line in the BBS:  launch-door32.sh NODE
# Copy it, and set NODES to the folder that holds the node folders node1, node2, ...
NODES=${TROVANDER_NODES:-/bbs/doors/trovander}
case $1 in
  '' | *[!0-9]*) echo "launch-door32.sh: NODE must be the node number, not '$1'" >&2; exit 2 ;;
esac
cd "$NODES/node$1" || exit 1
# The door's one-line explanations (a handle it cannot use, a failure) go to the node's log
# (where the folder takes it: a read-only node folder without the log goes without).
if (: >> trovander-errors.log) 2> /dev/null; then exec trovander trovd.cfg 2>> trovander-errors.log; fi
exec trovander trovd.cfg
