#!/usr/bin/env bash
# Runs inside the virtual display: starts the Standalone program, waits until the file it is
# expected to write exists, then ends the program it started. Fails when the program exits first
# or the file does not appear within the time limit.
# Usage: run-with-app.sh SECONDS FILE APP
set -u
limit="$1"; file="$2"; app="$3"

"$app" &
pid=$!
deadline=$((SECONDS + limit))
status=1
while [ "$SECONDS" -lt "$deadline" ]; do
    if [ -e "$file" ]; then status=0; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then echo "the program ended before writing $file"; break; fi
    sleep 0.2
done
[ "$status" -ne 0 ] && [ "$SECONDS" -ge "$deadline" ] && echo "no $file after $limit s"

kill -TERM "$pid" 2>/dev/null
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit "$status"
