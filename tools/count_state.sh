#!/bin/bash
# Counts the mutable variables of static storage in src/: those at file or
# namespace scope, and the function-local statics. Constants (const or
# constexpr objects) are not state and are left out. Prints each place with
# --list. Needs clang-query (Debian package clang-tools).
#   tools/count_state.sh [--list]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
list=${1:-}
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cat >"$build/file.query" <<'Q'
set output diag
match varDecl(hasGlobalStorage(), unless(isStaticLocal()), unless(hasType(isConstQualified())), isDefinition(), isExpansionInMainFile()).bind("file-scope")
Q
cat >"$build/local.query" <<'Q'
set output diag
match varDecl(isStaticLocal(), unless(hasType(isConstQualified())), isExpansionInMainFile()).bind("function-local")
Q
jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
for kind in file local; do
  find "$here/src" -name '*.cpp' | sort |
    xargs -P "$jobs" -n 8 clang-query -p "$build" -f "$build/$kind.query" 2>/dev/null |
    grep -e "\"file-scope\" binds here" -e "\"function-local\" binds here" | sed "s|^$here/||; s|: note: \"\(.*\)\" binds here|  \1|" | sort >"$build/$kind.txt"
done
[ "$list" = --list ] && cat "$build/file.txt" "$build/local.txt"
echo "file-scope mutable variables: $(wc -l <"$build/file.txt")"
echo "function-local statics: $(wc -l <"$build/local.txt")"
