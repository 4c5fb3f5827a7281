#!/bin/sh
# The reduced benchmark run: a tenth of the smallest database, a small document, one repetition.
# It keeps the benchmark programs working; they check what they store and save, not the figures.
# With LANTIRA_TEST_DATABASE naming a server's maintenance database, the same runs on a database
# made there for the run.
# Usage: bench-reduced.sh FOLDER BENCH_GENERATE BENCH_OPEN BENCH_DOCUMENTS BENCH_WINDOW
set -eu
dir="$1" generate="$2" open="$3" documents="$4" window="$5"
rm -rf "$dir"
mkdir -p "$dir"
if [ -z "${LANTIRA_TEST_DATABASE:-}" ]; then
  "$generate" "$dir/events.dat" 200
  "$open" "$dir/events.dat" 1
  "$window" "$dir/events.dat" 1
  "$documents" 8MiB 1 "$dir"
  exit 0
fi
name="lantira_bench_reduced_$$"
# The server reads the document itself for its own insert: its folder must be one it can reach.
work="$(mktemp -d)"
chmod 755 "$work"
trap 'psql -X -q "$LANTIRA_TEST_DATABASE" -c "DROP DATABASE IF EXISTS $name" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
psql -X -q -v ON_ERROR_STOP=1 "$LANTIRA_TEST_DATABASE" -c "CREATE DATABASE $name"
db="${LANTIRA_TEST_DATABASE%/*}/$name"
"$generate" "$db" 200
"$open" "$db" 1
"$window" "$db" 1
LANTIRA_BENCH_SERVER="$LANTIRA_TEST_DATABASE" "$documents" 8MiB 1 "$work"
