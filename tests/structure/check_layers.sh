#!/usr/bin/env bash
# The layer check: every #include "folder/file" of the program's sources runs downward in
# the layer order that the top CMakeLists.txt states (its VELMORA_FOLDERS list, bottom
# layer first), and no two folders include each other.
#
#   check_layers.sh [ROOT [EXCEPTIONS]]
#
# ROOT is the source tree (default: the tree this script sits in); EXCEPTIONS a file of
# known upward includes, one "including-file -> included-file" a line, or
# "including-file -> *" for a file of the program's assembly that may include any layer;
# '#' starts a comment (default: layer_exceptions.txt beside this script). A file belongs to the longest
# listed folder its path starts with (app/window/x.h to app/window, app/forms/x.h to
# app). Tests, benchmarks, fuzz targets and build trees are not layers and are not checked.
#
# It fails (exit 1) with one line per finding on:
#   - an include that runs upward or sideways to a folder of the same rank (none: the
#     order is total) and is not a listed exception, naming the pair when the two folders
#     include each other;
#   - a source folder that is missing from the order, or a listed folder that is gone;
#   - an exception that no longer occurs (the list only shrinks).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "${1:-$here/../..}" && pwd)"
exceptions="${2:-$here/layer_exceptions.txt}"

# The order: the words of set(VELMORA_FOLDERS ...) in the top CMakeLists.txt.
order=$(sed -n '/^set(VELMORA_FOLDERS/,/)/p' "$root/CMakeLists.txt" |
        sed -e 's/^set(VELMORA_FOLDERS//' -e 's/#.*//' -e 's/)//' | tr -s ' \n\t' '\n' |
        sed '/^$/d')
if [ -z "$order" ]; then
    echo "no set(VELMORA_FOLDERS ...) in $root/CMakeLists.txt"
    exit 1
fi

declare -A rank=()
n=0
for f in $order; do
    rank[$f]=$n
    n=$((n + 1))
done

# The listed folder a path belongs to (longest listed prefix); empty for none.
layer_of() {
    local path=$1 best="" f
    for f in "${!rank[@]}"; do
        if [[ $path == "$f"/* && ${#f} -gt ${#best} ]]; then best=$f; fi
    done
    printf '%s' "$best"
}

not_layers='^(tests|bench|fuzz|build[^/]*|docs|packaging|scripts|cmake|\.[^/]*)(/|$)'
status=0

# Every folder of sources belongs to a layer, and every layer is there.
while IFS= read -r dir; do
    dir=${dir#./}
    [[ $dir =~ $not_layers ]] && continue
    if ! find "$root/$dir" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) | grep -q .; then
        continue
    fi
    if [ -z "$(layer_of "$dir/x")" ]; then
        echo "$dir: a source folder that is not in VELMORA_FOLDERS"
        status=1
    fi
done < <(cd "$root" && find . -mindepth 1 -type d | sort)
for f in $order; do
    if [ ! -d "$root/$f" ]; then
        echo "$f: listed in VELMORA_FOLDERS but not there"
        status=1
    fi
done

# The known exceptions, as "from -> to".
declare -A allowed=() used=()
if [ -f "$exceptions" ]; then
    while IFS= read -r line; do
        line=${line%%#*}
        line=$(echo "$line" | tr -s ' \t' ' ' | sed -e 's/^ //' -e 's/ $//')
        [ -z "$line" ] && continue
        allowed[$line]=1
    done < "$exceptions"
fi

# Every include between two layers: "from to from-layer to-layer".
edges=$(cd "$root" &&
        find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort |
        grep -Ev "$not_layers" |
        while IFS= read -r file; do
            sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
            while IFS= read -r inc; do
                [ -f "$inc" ] || continue
                printf '%s %s\n' "$file" "$inc"
            done
        done)

declare -A down=()  # "a b": layer a includes layer b (exceptions counted too)
findings=()
while read -r from to; do
    [ -z "$from" ] && continue
    a=$(layer_of "$from")
    b=$(layer_of "$to")
    [ -z "$a" ] || [ -z "$b" ] || [ "$a" = "$b" ] && continue
    down["$a $b"]=1
    if [ "${rank[$a]}" -lt "${rank[$b]}" ]; then
        if [ -n "${allowed["$from -> $to"]:-}" ]; then
            used["$from -> $to"]=1
        elif [ -n "${allowed["$from -> *"]:-}" ]; then
            used["$from -> *"]=1
        else
            findings+=("$from -> $to|$a|$b")
        fi
    fi
done <<< "$edges"

for x in "${findings[@]}"; do
    IFS='|' read -r inc a b <<< "$x"
    if [ -n "${down["$b $a"]:-}" ]; then
        echo "$inc: runs upward ($a is below $b, and $b includes $a: the two include each other)"
    else
        echo "$inc: runs upward ($a is below $b)"
    fi
    status=1
done

for e in "${!allowed[@]}"; do
    if [ -z "${used[$e]:-}" ]; then
        echo "$e: a listed exception that no longer occurs (remove it from the list)"
        status=1
    fi
done

exit $status
