#!/usr/bin/env bash
# Checks a built lightcycle .deb as a Debian archive would: lintian finds no error and no
# warning, and every program in it is hardened (PIE, full RELRO with -z now, a stack protector,
# fortified functions) and stripped; its data is where Debian's games keep theirs, and it names
# one version throughout.
# usage: packaging/check_deb.sh PACKAGE.deb
set -euo pipefail
deb=$1
# Information tags are shown, not fatal. lintian warns that it runs as root, which a CI
# container does.
status=0
report=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<< "$report" || true
if [ "$status" != 0 ]; then
    echo "lintian: $deb has errors or warnings (above)"
    exit 1
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
failed=0
for program in "$unpacked"/usr/games/*; do
    name=${program#"$unpacked"}
    want() { # what, command that succeeds when it holds
        if ! eval "$2" > /dev/null 2>&1; then
            echo "$name: not $1"
            failed=1
        fi
    }
    want "PIE" "readelf -hW '$program' | grep 'Type: *DYN'"
    want "full RELRO" "readelf -lW '$program' | grep GNU_RELRO"
    want "bound now (-z now)" "readelf -dW '$program' | grep BIND_NOW"
    want "built with a stack protector" "nm -D '$program' | grep __stack_chk_fail"
    want "fortified (_FORTIFY_SOURCE)" "nm -D '$program' | grep '__[a-z]*_chk'"
    want "stripped" "! readelf -SW '$program' | grep ' \.symtab '"
done
# Debian's games layout, and one version throughout: the package's, the game's and the metainfo's.
data=/usr/share/games/lightcycle
if [ ! -f "$unpacked$data/grid.bmp" ] || [ -e "$unpacked/usr/share/lightcycle" ]; then
    echo "the images and sounds are not in $data alone"
    failed=1
fi
if ! grep -qx "Path=$data" "$unpacked"/usr/share/applications/*.desktop; then
    echo "the desktop entry does not start the game in $data"
    failed=1
fi
package_version=$(dpkg-deb -f "$deb" Version)
game_version=$(SDL_VIDEODRIVER=none "$unpacked"/usr/games/lightcycle --version | sed -n '1s/^lightcycle //p')
metainfo_version=$(grep -om1 '<release version="[^"]*"' "$unpacked"/usr/share/metainfo/*.xml | cut -d'"' -f2)
if [ "$package_version" != "$game_version-1" ] || [ "$metainfo_version" != "$game_version" ]; then
    echo "versions differ: package $package_version, lightcycle --version $game_version," \
        "metainfo $metainfo_version"
    failed=1
fi
if command -v hardening-check > /dev/null; then
    hardening-check "$unpacked"/usr/games/* || failed=1
fi
[ "$failed" = 0 ] && echo "$deb: lintian clean; its programs hardened and stripped; $package_version"
exit "$failed"
