#!/usr/bin/env bash
# Writes IN turned by STEPS (vips operations with one argument each,
# comma-separated, such as "rot d90,flip horizontal"; empty for none) to OUT,
# with no metadata, so that nothing turns it again.
# Usage: turned.sh IN OUT STEPS
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vips copy "$1" "$work/0.v"
i=0
IFS=, read -r -a steps <<<"$3"
for step in "${steps[@]}"; do
    read -r operation argument <<<"$step"
    vips "$operation" "$work/$i.v" "$work/$((i + 1)).v" "$argument"
    i=$((i + 1))
done
vips copy "$work/$i.v" "$2[strip]"
