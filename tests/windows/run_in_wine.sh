#!/usr/bin/env bash
# Runs a Windows test program under Wine for ctest, its output passed on once it has ended.
# A program that happens to be the first in a while to need Wine's own processes (its server,
# its services, the desktop) starts them, and they inherit its output: written straight into
# ctest's pipe, that output would stay open for as long as they live, and ctest would wait for
# it until the test timed out. A file of our own is what they inherit instead.
set -uo pipefail

output=$(mktemp "${TMPDIR:-/tmp}/kestrow-wine-output-XXXXXX")
pass_on() {
  cat "$output"
  rm -f "$output"
}
wine "$@" >"$output" 2>&1 </dev/null &
program=$!
# A test ctest stops for taking too long still shows how far it got.
trap 'kill "$program" 2>/dev/null; pass_on; exit 143' TERM INT

status=0
wait "$program" || status=$?
pass_on
exit "$status"
