#!/bin/sh
# Installs the build into a scratch prefix as a package would and checks the
# result as the desktop reads it: the launcher on PATH leads to the program,
# the engine is where the program looks for it, and the desktop entry and the
# AppStream metadata pass their validators.
set -eu
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null

program=$(readlink -f "$root/usr/bin/tamri-desktop")
test "$program" = "$root/usr/lib/tamri-desktop/tamri-desktop"
test -x "$program"
test -x "$root/usr/lib/tamri-desktop/engine/tamri-engine"

desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
appstreamcli validate-tree --no-net "$root"
echo "layout, desktop entry and AppStream metadata valid"
