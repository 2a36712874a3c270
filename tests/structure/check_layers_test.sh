#!/usr/bin/env bash
# The layer check on small trees built here: what it must refuse and what it must accept.
#   check_layers_test.sh SCRATCH-FOLDER
set -uo pipefail

check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check_layers.sh"
scratch="${1:?a scratch folder}/check_layers_test"
failures=0

# A tree: the folder order, then "path:included path" pairs ("path:" for a file without
# includes).
make_tree() {
    local order=$1
    shift
    rm -rf "$scratch"
    mkdir -p "$scratch"
    printf 'project(T)\nset(VELMORA_FOLDERS\n    %s)\n' "$order" > "$scratch/CMakeLists.txt"
    : > "$scratch/exceptions.txt"
    local pair file inc
    for pair in "$@"; do
        file=${pair%%:*}
        inc=${pair#*:}
        mkdir -p "$scratch/$(dirname "$file")"
        touch "$scratch/$file"
        if [ -n "$inc" ]; then
            mkdir -p "$scratch/$(dirname "$inc")"
            touch "$scratch/$inc"
            printf '#include "%s"\n' "$inc" >> "$scratch/$file"
        fi
    done
}

# expect CASE CODE [TEXT...]: the check ends with CODE and its output holds every TEXT.
expect() {
    local name=$1 code=$2
    shift 2
    local out rc
    out=$(bash "$check" "$scratch" "$scratch/exceptions.txt" 2>&1)
    rc=$?
    if [ "$rc" -ne "$code" ]; then
        echo "FAIL $name: exit $rc, expected $code"$'\n'"$out"
        failures=$((failures + 1))
        return
    fi
    local text
    for text in "$@"; do
        if [[ $out != *"$text"* ]]; then
            echo "FAIL $name: no \"$text\" in:"$'\n'"$out"
            failures=$((failures + 1))
            return
        fi
    done
    echo "ok   $name"
}

make_tree "low high" "high/b.cpp:low/a.h" "low/a.cpp:low/a.h"
expect "downward and same-folder includes pass" 0

make_tree "low high" "low/a.cpp:high/b.h"
expect "an upward include fails" 1 "low/a.cpp -> high/b.h: runs upward (low is below high)"

make_tree "low high" "low/a.cpp:high/b.h" "high/b.cpp:low/a.h"
expect "two folders including each other are named" 1 \
    "low/a.cpp -> high/b.h: runs upward (low is below high, and high includes low: the two include each other)"

make_tree "low high" "low/a.cpp:high/b.h"
echo "low/a.cpp -> high/b.h  # waits for its move" > "$scratch/exceptions.txt"
expect "a listed exception passes" 0

make_tree "low high" "low/a.cpp:high/b.h" "low/c.cpp:high/b.h"
echo "low/a.cpp -> *" > "$scratch/exceptions.txt"
expect "a file exception covers that file only" 1 "low/c.cpp -> high/b.h: runs upward"

make_tree "low high" "high/b.cpp:low/a.h"
printf '# moved\nlow/a.cpp -> high/b.h\n' > "$scratch/exceptions.txt"
expect "an exception that no longer occurs fails" 1 \
    "low/a.cpp -> high/b.h: a listed exception that no longer occurs"

make_tree "low high" "high/b.cpp:low/a.h" "extra/c.cpp:low/a.h"
expect "a source folder outside the order fails" 1 "extra: a source folder that is not in VELMORA_FOLDERS"

make_tree "low high gone" "high/b.cpp:low/a.h"
expect "a listed folder that is gone fails" 1 "gone: listed in VELMORA_FOLDERS but not there"

# A listed subfolder is its own layer; an unlisted one belongs to its parent.
make_tree "low high low/win" "low/win/w.cpp:high/b.h" "high/sub/s.cpp:low/a.h"
expect "a listed subfolder is a layer of its own" 0
make_tree "low high low/win" "low/a.cpp:low/win/w.h" "high/sub/s.cpp:low/a.h"
expect "including a listed subfolder from its parent can run upward" 1 \
    "low/a.cpp -> low/win/w.h: runs upward (low is below low/win)"

make_tree "low high" "low/a.cpp:" "tests/low/a_test.cpp:high/b.h" "bench/x.cpp:high/b.h"
expect "tests and benchmarks are not layers" 0

exit $((failures > 0))
