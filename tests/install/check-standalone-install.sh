#!/usr/bin/env bash
# Installs the Standalone programs (the "standalone" install component) into a scratch root and
# checks what a Linux desktop sees: each program under its lower-case, hyphenated name, no name a
# shell has to quote, and a desktop entry that starts it, with its icon.
# Usage: check-standalone-install.sh BUILD_DIR BIN_DIR DESKTOP_DIR ICON_DIR "PRODUCT NAME"...
set -u
build="$1"; bin="$2"; apps="$3"; icons="$4"; shift 4
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --component standalone > /dev/null || { echo "install failed"; exit 1; }

status=0
fail() { echo "$*"; status=1; }
for name in "$@"; do
    slug=$(printf '%s' "$name" | tr 'A-Z' 'a-z' | sed -E 's/[^a-z0-9]+/-/g; s/^-+//; s/-+$//')
    program="$root$bin/$slug"
    entry="$root$apps/$slug.desktop"
    [ -x "$program" ] || fail "$name: no program $bin/$slug"
    [ -f "$entry" ] || { fail "$name: no desktop entry $apps/$slug.desktop"; continue; }
    grep -qx "Type=Application" "$entry" || fail "$name: $entry is no application entry"
    grep -qx "Name=$name" "$entry" || fail "$name: $entry does not show the name"
    grep -qx "Exec=\"$bin/$slug\"" "$entry" || fail "$name: $entry does not start $bin/$slug"
    grep -qx "Icon=$slug" "$entry" || fail "$name: $entry names no icon $slug"
    [ -s "$root$icons/$slug.svg" ] || fail "$name: no icon $icons/$slug.svg"
    if command -v desktop-file-validate > /dev/null; then
        desktop-file-validate "$entry" || fail "$name: desktop-file-validate rejects $entry"
    fi
done
while IFS= read -r -d '' file; do
    base=$(basename "$file")
    [[ "$base" =~ ^[a-z0-9-]+$ ]] || fail "a program a shell has to quote: \"$base\""
done < <(find "$root$bin" -mindepth 1 -maxdepth 1 -print0)
[ "$status" -eq 0 ] && echo "$# programs, each with its desktop entry and icon"
exit "$status"
