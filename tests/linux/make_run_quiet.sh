#!/bin/bash
# `make run` with nothing to build prints nothing of the build: only what
# vthost itself prints (here its version), as a user at a shell sees it.
#   make_run_quiet.sh SOURCE-FOLDER BUILD-FOLDER
set -u
source=$1
build=$2
cd "$source" || exit 1
# As from a shell, not from inside another make.
out=$(env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make run BUILD="$build" ARGS=--version 2>&1)
status=$?
if [ "$status" -eq 0 ] && echo "$out" | grep -qE '^vthost [0-9]+\.[0-9]+\.[0-9]+$' && [ "$(echo "$out" | wc -l)" = 1 ]; then
    echo "ok: make run with nothing to build printed only: $out"
    echo "0 failed"
    exit 0
fi
echo "FAILED: make run (status $status) printed:"
echo "$out" | head -40
echo "1 failed"
exit 1
