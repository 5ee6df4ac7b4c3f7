#!/usr/bin/env bash
# The Standalone program with VH_SNAPSHOT set writes a PNG still of its editor; the still has the
# editor's size at the asked scales and is not blank.
# Usage: run-still.sh STANDALONE IMAGE_CHECK [WIDTH HEIGHT]   (the editor's size; 860 x 520 if not given)
set -u
app="$1"; check="$2"; width="${3:-860}"; height="${4:-520}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/out"

export HOME="$work/home"   # the Standalone keeps its settings here, not in the user's home
export VH_SNAPSHOT="$work/out/still.png" VH_SNAPSHOT_DELAY=500 VH_SNAPSHOT_SCALE=1.5 VH_SNAPSHOT_UISCALE=1
unset VH_FILM_FRAMES VH_FILM_FPS VH_FILM_SCAN VH_SNAPSHOT_WAITGO VH_SNAPSHOT_GO

xvfb-run -a -s "-screen 0 1280x800x24" "$here/run-with-app.sh" 25 "$VH_SNAPSHOT" "$app" || exit 1

# At image scale 1.5 the test product's 860 x 520 editor is 1290 x 780.
"$check" png "$VH_SNAPSHOT" $((width * 3 / 2)) $((height * 3 / 2)) || exit 1
leftovers="$(ls -A "$work/out" | grep -v '^still.png$')"
[ -z "$leftovers" ] || { echo "unexpected files: $leftovers"; exit 1; }
exit 0
