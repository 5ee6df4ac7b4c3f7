#!/usr/bin/env bash
# The Standalone program films its editor as raw frames (with a scripted SCAN); every frame has the
# promised size and content, "size.txt" holds the frame size and "frames.txt" the frame times.
# Usage: run-film.sh STANDALONE IMAGE_CHECK
set -u
app="$1"; check="$2"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/out"

export HOME="$work/home"
export VH_SNAPSHOT="$work/out/shot%04d.raw" VH_SNAPSHOT_DELAY=500 VH_SNAPSHOT_SCALE=1 VH_SNAPSHOT_UISCALE=1
export VH_FILM_FRAMES=4 VH_FILM_FPS=30 VH_FILM_SCAN="0:0.03:0.09"
unset VH_SNAPSHOT_WAITGO VH_SNAPSHOT_GO

# frames.txt is written after the last frame.
xvfb-run -a -s "-screen 0 1280x800x24" "$here/run-with-app.sh" 25 "$work/out/frames.txt" "$app" || exit 1

fail=0
for n in 0000 0001 0002 0003; do
    "$check" raw "$work/out/shot$n.raw" 860 520 || fail=1
done
size="$(cat "$work/out/size.txt")"
[ "$size" = "860x520" ] || { echo "size.txt holds '$size'"; fail=1; }
expected="$(printf '0.0000\r\n0.0333\r\n0.0667\r\n0.1000\r\n')"
[ "$(cat "$work/out/frames.txt")" = "$expected" ] || { echo "frames.txt:"; od -c "$work/out/frames.txt"; fail=1; }
count="$(ls -A "$work/out" | wc -l)"
[ "$count" -eq 6 ] || { echo "expected 6 files, found:"; ls -A "$work/out"; fail=1; }
exit "$fail"
