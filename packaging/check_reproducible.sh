#!/usr/bin/env bash
# Builds the Debian package from two fresh clones of the last commit and checks that the two
# are the same bytes, as Debian's reproducible builds do: the clones sit in folders of other
# names and lengths, are checked out and built at other times, under another umask, time zone
# and locale. On a difference, names the files of the package that differ.
# usage: packaging/check_reproducible.sh FOLDER [JOBS]   (FOLDER is emptied first)
set -euo pipefail
work=$1
jobs=${2:-$(nproc)}
source=$(git rev-parse --show-toplevel)
commit=$(git rev-parse HEAD)
rm -rf "$work"
mkdir -p "$work"

# folder, umask, TZ, locale: clones, builds and prints the package's path.
build() {
    git clone --quiet --no-checkout "$source" "$1"
    git -C "$1" checkout --quiet --detach "$commit"
    (cd "$1" && umask "$2" && TZ=$3 LC_ALL=$4 make --no-print-directory deb JOBS="$jobs" > /dev/null)
    echo "$1"/build-deb/package/lightcycle_*.deb
}
first=$(build "$work/a" 0022 UTC C)
second=$(build "$work/second-clone" 0077 Pacific/Kiritimati C.UTF-8)

if cmp -s "$first" "$second"; then
    echo "$(basename "$first"): built twice from ${commit:0:7}, the same bytes"
    rm -rf "$work"
    exit 0
fi
echo "$(basename "$first"): two builds of ${commit:0:7} differ:"
for deb in "$first" "$second"; do
    mkdir -p "$deb.d/control"
    dpkg-deb -R "$deb" "$deb.d/control" # -R: the files and the control files alike
    ar tv "$deb" > "$deb.d/members"
    dpkg-deb -c "$deb" > "$deb.d/listing"
done
diff "$first.d/members" "$second.d/members" || true
diff "$first.d/listing" "$second.d/listing" || true
diff -rq "$first.d/control" "$second.d/control" || true
echo "both kept in $work"
exit 1
