#!/usr/bin/env bash
# Starts the Standalone program under Xvfb and passes when it is still running after 5 s
# (timeout's exit code 124); a crash or an early exit fails.
set -u
app="$1"
export HOME="$(mktemp -d)"   # the Standalone keeps its settings here, not in the user's home
xvfb-run -a -s "-screen 0 1280x800x24" timeout -s TERM 5 "$app"
code=$?
rm -rf "$HOME"
[ "$code" -eq 124 ] && exit 0
echo "Standalone ended with code $code"
exit 1
