#!/bin/sh
# Runs a command under an X server of its own: Xvfb picks a free display itself (-displayfd), so
# tests started at the same moment never share or fight over a display number.
# Usage: with-xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND...
screen=$1
shift
fifo=$(mktemp -u)
mkfifo "$fifo" || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
read -r display <"$fifo"
rm -f "$fifo"
if [ -z "$display" ]; then
  echo "with-xvfb: the X server did not start" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
