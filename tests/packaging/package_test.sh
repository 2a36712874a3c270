#!/usr/bin/env bash
# Builds the Debian package of a finished build, unpacks it into a scratch root and runs
# the program from there as the desktop entry would: the first start must put the sample
# warehouse, its reports and the batch results into the user's data folder, nothing beside
# the installed program, and the package must depend only on packages Debian knows.
#   package_test.sh <build dir> <scratch dir>
set -euo pipefail
build="$1"
scratch="$2/packaging"
rm -rf "$scratch"
mkdir -p "$scratch"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$scratch/deb" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; }
deb="$(ls "$scratch"/deb/velmora_*.deb)"
[ -f "$deb" ] || fail "no package written"

# Every file a desktop install needs.
contents="$(dpkg-deb -c "$deb")"
for f in ./usr/bin/velmora ./usr/share/applications/velmora.desktop \
         ./usr/share/icons/hicolor/scalable/apps/velmora.svg ./usr/share/velmora/help/index.html; do
  grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done

# Dependencies: each named package exists in Debian (all are installed on a build machine).
depends="$(dpkg-deb -f "$deb" Depends)"
for p in libqt6sql6-sqlite libqt6sql6-psql libqt6widgets6 libsqlite3-0; do
  grep -q "$p" <<<"$depends" || fail "Depends lacks $p: $depends"
done
IFS=',' read -ra deps <<<"$depends"
for d in "${deps[@]}"; do
  name="$(sed -E 's/^ *([^ (]+).*/\1/' <<<"$d")"
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
    fail "dependency $name is not a known installed Debian package"
done

# The desktop entry starts the program by name and shows its icon.
dpkg-deb -x "$deb" "$scratch/root"
entry="$scratch/root/usr/share/applications/velmora.desktop"
grep -qx 'Type=Application' "$entry" || fail "desktop entry: Type"
grep -qx 'Exec=velmora' "$entry" || fail "desktop entry: Exec"
grep -qx 'Icon=velmora' "$entry" || fail "desktop entry: Icon"
grep -q '^Categories=.*Office' "$entry" || fail "desktop entry: Categories"

# First start of the installed program, as a user with nothing yet.
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
before="$(find "$scratch/root" | sort)"
"$scratch/root/usr/bin/velmora" --batch Installed >"$scratch/batch.out" 2>"$scratch/batch.err" ||
  { cat "$scratch/batch.out" "$scratch/batch.err" >&2; fail "the installed program's batch failed"; }
after="$(find "$scratch/root" | sort)"
[ "$before" = "$after" ] || fail "the program wrote beside itself: $(diff <(echo "$before") <(echo "$after"))"
data="$XDG_DATA_HOME/Velmora"
for f in VLMETA.MDB NodalGrp.MDW RETAIL.MDB Query/rep00001.qry Query/Results/Installed.txt \
         Query/Results/Installed0001.txt; do
  [ -s "$data/$f" ] || fail "missing $data/$f"
done
conf="$XDG_CONFIG_HOME/Velmora/Velmora.conf"
grep -q "^Metadata%20Path=$data/VLMETA.MDB\$" "$conf" || fail "Metadata Path does not point to $data"
grep -q "^Local%20Query%20Path=$data/Query\$" "$conf" || fail "Local Query Path does not point to $data"
grep -q "^SystemDB=$data/NodalGrp.MDW\$" "$conf" || fail "SystemDB does not point to $data"
echo "package $deb: installed layout writes into $data"
