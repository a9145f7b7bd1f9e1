#!/usr/bin/env bash
# Runs a fuzz harness once over every file of the folders given (a missing folder holds none).
# No file at all fails: a target whose seeds and regression inputs went missing tests nothing.
# Works for both forms of a harness: the replay program of the normal build and the libFuzzer
# program, which runs each file it is given once.
#   replay.sh PROGRAM FOLDER...
set -euo pipefail
program=$1
shift
files=()
for dir in "$@"; do
  [ -d "$dir" ] || continue
  while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$dir" -type f -print0 | sort -z)
done
if ((${#files[@]} == 0)); then
  echo "FAIL: no inputs for $(basename "$program") in $*"
  exit 1
fi
exec "$program" "${files[@]}"
