#!/bin/sh
# The package's strip: the symbols, and the compiler's .comment and .note sections, as Debian's
# own packages are stripped (dh_strip).
exec strip --remove-section=.comment --remove-section=.note "$@"
