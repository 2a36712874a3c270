#!/usr/bin/env bash
# The time from SIGINT to the end of `velmora --run` while its statement would run for
# hours (the sample's "West Region" group made a triple cross join of the fact table):
# the program itself, started as a scheduled run, timed from the signal to its exit.
#   SQLite:     a sample warehouse of 100,000 fact rows (velmora --sample)
#   PostgreSQL: with VELMORA_BENCH_PG="host=... port=... user=... password=...", the same
#               sample on that server (filled by bench/query/cancel_bench)
# Each of RUNS runs (default 10) waits until the run's worker thread exists and 400 ms
# more, sends SIGINT, and takes the time to the exit (code 130 expected). Prints every
# time, the median and the worst, and the machine's cores.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${VELMORA_BIN:-$top/build/bin/velmora}"
cancel_bench="${VELMORA_CANCEL_BENCH:-$top/build/bench/query/cancel_bench}"
dir="${VELMORA_BENCH_DIR:-/tmp/velmora_sigint_bench}"
runs="${RUNS:-10}"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$dir"

forever="(SELECT COUNT(*) FROM [SALES_FACT] [a], [SALES_FACT] [b], [SALES_FACT] [c]) > 0"

# $1 settings folder, $2 metadata, $3 workgroup file, $4 report folder
settings() {
  mkdir -p "$1/Velmora"
  printf '[General]\nMetadata%%20Path=%s\nSystemDB=%s\nLocal%%20Query%%20Path=%s\n' \
    "$2" "$3" "$4" > "$1/Velmora/Velmora.conf"
}

worker_started() {
  local pid=$1 t
  for t in /proc/"$pid"/task/*/comm; do
    [ -r "$t" ] && grep -q '^Velmora report' "$t" 2>/dev/null && return 0
  done
  return 1
}

# $1 label, $2 settings folder, $3 report file
measure() {
  local label=$1 cfg=$2 report=$3 times=() i pid t0 t1 rc
  for ((i = 0; i < runs; i++)); do
    XDG_CONFIG_HOME="$cfg" "$bin" --run "$report" --out "$dir/out.txt" >/dev/null 2>"$dir/err.txt" &
    pid=$!
    for ((w = 0; w < 3000; w++)); do worker_started "$pid" && break; sleep 0.01; done
    sleep 0.4
    t0=$(date +%s%N)
    kill -INT "$pid"
    rc=0
    wait "$pid" || rc=$?
    t1=$(date +%s%N)
    if [ "$rc" -ne 130 ] || [ -e "$dir/out.txt" ]; then
      echo "$label: unexpected end (exit $rc):" >&2
      cat "$dir/err.txt" >&2
      rm -f "$dir/out.txt"
      return 1
    fi
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n > "$dir/times.txt"
  local median worst
  median=$(sed -n "$(((runs + 1) / 2))p" "$dir/times.txt")
  worst=$(tail -1 "$dir/times.txt")
  echo "$label: SIGINT to exit, $runs runs (microseconds): $(tr '\n' ' ' < "$dir/times.txt")"
  echo "$label: median $((median / 1000)).$(printf '%03d' $((median % 1000))) ms, worst $((worst / 1000)).$(printf '%03d' $((worst % 1000))) ms"
}

echo "cores: $(nproc)"

# SQLite
s="$dir/sqlite"
if [ ! -f "$s/RETAIL.MDB" ]; then "$bin" --sample "$s" --fact-rows 100000 >/dev/null 2>&1; fi
# Group constraints are kept in pieces of 50 characters; a full piece carries a marker.
sqlite3 "$s/RETAIL.MDB" "DELETE FROM STORE_GP WHERE STORE_GRP_NAME = 'West Region';
  INSERT INTO STORE_GP (STORE_KEY, STORE_GRP_NAME, STORE_OWNER, STORE_TYPE, STORE_SQL)
  VALUES (1, 'West Region', 'Public', '', '${forever:0:50}0'),
         (2, 'West Region', 'Public', '', '${forever:50}');"
settings "$dir/cfg-sqlite" "$s/VLMETA.MDB" "$s/NodalGrp.MDW" "$s/Query"
measure SQLite "$dir/cfg-sqlite" "$s/Query/rep00003.qry"

# PostgreSQL
if [ -n "${VELMORA_BENCH_PG:-}" ]; then
  VELMORA_BENCH_DIR="$dir/cb" "$cancel_bench" --benchmark_filter=PostgreSQL >/dev/null 2>&1
  p="$dir/cb/pg"
  host= port= user= password=
  for kv in $VELMORA_BENCH_PG; do
    case $kv in host=*) host=${kv#host=} ;; port=*) port=${kv#port=} ;;
      user=*) user=${kv#user=} ;; password=*) password=${kv#password=} ;; esac
  done
  PGPASSWORD="$password" psql -q -h "$host" -p "$port" -U "$user" -d vl_cancel_bench -c \
    "DELETE FROM \"STORE_GP\" WHERE \"STORE_GRP_NAME\" = 'West Region';
     INSERT INTO \"STORE_GP\" SELECT \"STORE_KEY\", 'West Region', \"STORE_OWNER\", \"STORE_TYPE\",
       \"STORE_SQL\" FROM \"STORE_GP\" WHERE \"STORE_GRP_NAME\" = 'Forever';"
  cfg="$dir/cfg-pg"
  settings "$cfg" "$p/VLMETA.MDB" "$p/NodalGrp.MDW" "$s/Query"
  printf 'POSTGRESQL:%s:%s\n' "$user" "$password" > "$cfg/Velmora/batch-logins"
  chmod 600 "$cfg/Velmora/batch-logins"
  measure PostgreSQL "$cfg" "$s/Query/rep00003.qry"
fi
