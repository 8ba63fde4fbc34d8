#!/bin/sh
# Usage: check_exports.sh FILE NAME... — passes when FILE's dynamic symbol table
# defines exactly the given names.
file=$1; shift
actual=$(nm -D --defined-only "$file" | awk '{print $3}' | sort | tr '\n' ' ')
expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
if [ "$actual" != "$expected" ]; then
  echo "exports of $file: [$actual], expected [$expected]"
  exit 1
fi
