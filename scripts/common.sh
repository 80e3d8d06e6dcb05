# Shared by scripts/run and scripts/test: install what is missing, configure, build.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

install_packages() {
  local wanted missing=()
  wanted=$(grep -v '^\s*#' "$ROOT/scripts/packages.txt" | grep -v '^\s*$')
  # One query for the whole list (one per package took half a minute on a
  # loaded machine); a package dpkg does not know is simply not listed.
  local -A installed=()
  while read -r p; do
    installed[$p]=1
  done < <(dpkg-query -W -f='${Package} ${Status}\n' $wanted 2>/dev/null |
    awk '$2 == "install" && $3 == "ok" && $4 == "installed" { sub(/:.*/, "", $1); print $1 }')
  for p in $wanted; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# timed_stage <name> <command...>: runs the command and then prints
#   ci-stage: <name> wall <seconds> cpu <seconds>
# (cpu: user + system time of the command's processes), which
# scripts/ci-budget collects from .ci/run's output. Keeps the exit status.
timed_stage() {
  local name=$1; shift
  local start before rc=0
  _children_cpu; before=$CHILDREN_CPU
  start=$(date +%s.%N)
  "$@" || rc=$?
  _children_cpu
  awk -v name="$name" -v start="$start" -v end="$(date +%s.%N)" \
    -v before="$before" -v after="$CHILDREN_CPU" \
    'BEGIN { printf "ci-stage: %s wall %.1f cpu %.1f\n", name, end - start, after - before }'
  return $rc
}

# Sets CHILDREN_CPU to the user + system seconds of this shell's finished
# children. `times` must run in this shell: in a pipe or $(...) it would
# report a subshell's.
_children_cpu() {
  local out
  out=$(mktemp)
  times >"$out"
  CHILDREN_CPU=$(tail -1 "$out" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } print t }')
  rm -f "$out"
}

# The switches of every build the README's commands make, so that a user's
# build is the one CI built (cmake/Vellomar.cmake explains each):
# precompiled standard headers (tests: with GoogleTest), unity batches of
# eight sources, the tests of a folder in shared programs, lld as linker. The
# release tree has no debug information and compiles test sources
# unoptimised; the sanitizer tree has line tables only (file:line in its
# reports) and compact programs (half the disk its test programs would take).
# Both trees compile with clang: it builds the tests, most of the tree's
# compile time, about three times cheaper than GCC (a test batch: 12 CPU-s
# against 35). On six cores or more .ci/run also builds the program with GCC
# (GCC_SWITCHES), whose warnings the tree keeps clear of too.
RELEASE_SWITCHES=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAR_DEBUG_INFO=none -DVELLOMAR_PCH=ON
  "-DVELLOMAR_TEST_COMPILE_OPTIONS=-O0;-g0" -DVELLOMAR_LINKER=lld -DVELLOMAR_UNITY=ON
  -DVELLOMAR_TEST_BATCHES=ON)
GCC_SWITCHES=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DVELLOMAR_DEBUG_INFO=none -DVELLOMAR_PCH=ON -DVELLOMAR_LINKER=lld -DVELLOMAR_UNITY=ON
  -DVELLOMAR_TESTS=OFF -DVELLOMAR_BENCH=OFF -DVELLOMAR_DEMOS=OFF)
SANITIZE_SWITCHES=(-DCMAKE_BUILD_TYPE=Debug -DVELLOMAR_SANITIZE=ON -DVELLOMAR_DEBUG_INFO=lines
  -DVELLOMAR_COMPACT_PROGRAMS=ON -DVELLOMAR_PCH=ON -DVELLOMAR_LINKER=lld -DVELLOMAR_UNITY=ON -DVELLOMAR_TEST_BATCHES=ON)

# with_huge_pages <command...>: runs the command with malloc asking for
# transparent huge pages. clang keeps its parse in malloc'd memory: with huge
# pages it takes a third less CPU (fewer page faults and TLB misses); GCC's
# own allocator is unaffected. Only for compilers, never for the tests.
with_huge_pages() {
  GLIBC_TUNABLES=${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1} "$@"
}

# configure_and_build <build-dir> [extra cmake args...] [-- build targets...]
configure_and_build() {
  local dir=$1; shift
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  # Paths relative to the checkout, so a fresh clone reuses the cache.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
  # With debug information ccache also hashes the build folder unless told
  # not to; a clone elsewhere then misses every entry.
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  # The tests' precompiled header: without these ccache declines every
  # source that uses it ("could not use precompiled header").
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  # Every hit hashes each header the entry lists again, the precompiled
  # header too (GCC's is 80 MB): 1.4 CPU-s a hit. The inode cache keeps each
  # file's hash by inode, size and times, so the header is hashed once per
  # build: 0.1 CPU-s a hit. (Any value of CCACHE_INODECACHE means on;
  # CCACHE_NOINODECACHE turns it off.)
  [ -n "${CCACHE_NOINODECACHE:-}" ] || export CCACHE_INODECACHE=1
  # On a miss ccache takes the headers from the compiler's own dependency
  # file instead of running the preprocessor first: a cold build (CI's
  # fresh machine) then costs what it costs without the cache.
  export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
  local args=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
  [ $# -eq 0 ] || { shift; targets=("$@"); }
  timed_stage "configure $(basename "$dir")" cmake -S "$ROOT" -B "$dir" -G Ninja "${args[@]}"
  timed_stage "build $(basename "$dir")" with_huge_pages cmake --build "$dir" -j "$(nproc)" \
    ${targets[@]+--target "${targets[@]}"}
}
