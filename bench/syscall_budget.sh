#!/bin/sh
# System calls of a find per record and of a keyed read per lookup, each the
# difference between a run that only prepares and one that also does the
# work, counted by strace -c at the benchmarks' small size.
# usage: syscall_budget.sh STRACE FIND_BENCH INDEX_BENCH FIND_JOIN_BENCH
set -u
strace=$1 find_bench=$2 index_bench=$3 find_join_bench=$4
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

# calls BENCH PHASE [OPTION]: total system calls of the whole run
calls() {
    "$strace" -f -c -o "$work/summary" "$1" --small --syscalls "$2" ${3:+"$3"} >/dev/null 2>&1 || return 1
    awk '$NF == "total" { print $4 }' "$work/summary"
}

# check WHAT BENCH BASE PHASE UNITS LIMIT [OPTION]: fails when calls per unit
# exceed LIMIT; OPTION (--unshared) is passed to both runs
check() {
    base=$(calls "$2" "$3" "${7:-}") || { echo "$1: the benchmark failed"; return 1; }
    full=$(calls "$2" "$4" "${7:-}") || { echo "$1: the benchmark failed"; return 1; }
    awk -v what="$1" -v base="$base" -v full="$full" -v units="$5" -v limit="$6" 'BEGIN {
        per = (full - base) / units
        printf "%s: %d system calls, %.3f per unit (limit %s)\n", what, full - base, per, limit
        exit per > limit ? 1 : 0
    }'
}

# Where tracing is not allowed (some containers) there is nothing to count.
if ! "$strace" -f -c -o "$work/probe" true >/dev/null 2>&1; then
    echo "strace cannot trace here: skipped"
    exit 77
fi

status=0
# 20,000 records per find; 5,000 keyed reads. A find reads in chunks (about
# 0.001 calls per record); on a shared table each index walk takes a read
# lock and reads its leaves once. Keyed reads of an unshared table come from
# the block cache (about 0.02 per lookup). A read, seek or lock test per
# record, per step or per lookup coming back fails these limits.
check "find, per record (shared)" "$find_bench" prepare find 20000 0.04 || status=1
check "find, per record (unshared)" "$find_bench" prepare find 20000 0.02 --unshared || status=1
check "keyed read, per lookup" "$index_bench" prepare reads 5000 0.1 || status=1
# 100 range finds of 20 records each over 20,000 orders. Unshared: about one
# call per find; a count or scan of the table per find would be ten or more.
# Shared: the index and table locks and checks of each find (about 23: the
# count's header check, the search's edit and index locks and the table's
# last-write time, the record counts with the directory entry, and the
# blocks); a read per record or per step would add twenty or more.
check "range find, per find (shared)" "$find_join_bench" prepare range 100 25 || status=1
check "range find, per find (unshared)" "$find_join_bench" prepare range 100 3 --unshared || status=1
# One scan of the 20,000 orders looking up each one's customer (2,000): the
# customers of a batch of orders ahead are met in one walk of the index and
# read many a call (about 0.01 calls per order). A search and read per new
# customer (about 28 calls each, 2.8 per order) fails the limit.
check "scan with joins, per order (shared)" "$find_join_bench" prepare scan 20000 0.1 || status=1
# The same scan two joins away, looking up each customer's region (1,000):
# the regions of the customers a batch fetches are met in one walk too
# (about 0.01 calls per order); a search and read per new region key (about
# 0.4 per order) fails the limit.
check "scan two joins away, per order (shared)" "$find_join_bench" prepare scan2 20000 0.1 || status=1
# SQLOpen ordering the whole orders table (20,000 rows) and every row read:
# the records come in windows of ascending ids and the result rows reach the
# scratch table's file in large writes (about 0.01 calls per row). A read by
# id, a lock test or a result-file read or write per row would be one or more.
check "ordered SQL result, per row (shared)" "$find_join_bench" prepare sql 20000 0.1 || status=1
exit $status
