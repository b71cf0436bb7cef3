#!/bin/sh
# Trovander for one call as a standard input/output door: the BBS runs this on a pty with the caller on
# its standard input and output, once it has written the node's DOOR.SYS (or DORINFO1.DEF) where line 1
# of the node's trovd.cfg points.   Command line in the BBS:  launch-stdio.sh NODE
# Copy it, and set NODES to the folder that holds the node folders node1, node2, ...
NODES=${TROVANDER_NODES:-/bbs/doors/trovander}
# Only a node number names a folder; standard error is the caller's line, so nothing is said there.
case $1 in '' | *[!0-9]*) exit 2 ;; esac
cd "$NODES/node$1" 2> /dev/null || exit 1
# The caller is on standard input and output, whatever the BBS's environment says.
unset MARLSTONE_COM1 MARLSTONE_COM2 MARLSTONE_COM3 MARLSTONE_COM4
# The door says nothing on the caller's line: its one-line explanations go to the node's log instead
# (where the folder takes it: a read-only node folder without the log goes without).
if (: >> trovander-errors.log) 2> /dev/null; then exec trovander trovd.cfg 2>> trovander-errors.log; fi
exec trovander trovd.cfg
