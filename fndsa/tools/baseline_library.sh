#!/bin/sh
# Builds the FN-DSA library of an earlier commit as a static library whose namespace is
# fndsa_<name> (name: baseline, the default, or previous), for bench_fndsa_solver to run
# beside today's library in one process:
#
#   fndsa/tools/baseline_library.sh <commit> <folder outside the work tree> [name]
#   cmake -S . -B build/solver -G Ninja -DCMAKE_BUILD_TYPE=Release \
#     -DCMAKE_CXX_STANDARD_LIBRARIES="-Wl,--whole-archive <folder>/libfndsa_baseline.a \
#       [<folder>/libfndsa_previous.a] -Wl,--no-whole-archive -lgmp -lcrypto"
#   cmake --build build/solver --target bench_fndsa_solver && build/solver/bench/bench_fndsa_solver
#
# The earlier sources are taken from git into <folder>/<name>/src and compiled with the flags
# of a Release build of fndsa; nothing of them enters the work tree. Two entry points with C
# linkage are added, fndsa_<name>_generate_keypair and fndsa_<name>_ntru_solve.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 <commit> <output folder> [baseline|previous]" >&2
  exit 2
fi
commit=$1
folder=$(realpath -m "$2")
name=${3:-baseline}
case "$name" in
  baseline|previous) ;;
  *) echo "$0: the name is baseline or previous" >&2; exit 2 ;;
esac
out="$folder/$name"
root=$(git rev-parse --show-toplevel)
case "$folder/" in
  "$root"/*) echo "$0: the output folder must lie outside the work tree" >&2; exit 2 ;;
esac

rm -rf "$out/src" "$out/obj"
mkdir -p "$out/src" "$out/obj"
git -C "$root" archive "$commit" fndsa | tar -x -C "$out/src"
cat > "$out/src/fndsa/src/baseline_entry.cpp" <<EOF
#include <cstdint>
#include <cstring>

#include "fndsa/fndsa.hpp"
#include "ntru_solve.hpp"

extern "C" int fndsa_${name}_generate_keypair(std::uint8_t* signing_key, std::uint8_t* verifying_key) {
  fndsa::KeyPair pair;
  if (fndsa::generate_keypair(pair)) return 0;
  std::memcpy(signing_key, pair.signing_key.data(), pair.signing_key.size());
  std::memcpy(verifying_key, pair.verifying_key.data(), pair.verifying_key.size());
  return 1;
}

extern "C" int fndsa_${name}_ntru_solve(const std::int8_t* f, const std::int8_t* g, std::int8_t* F, std::int8_t* G) {
  return fndsa::detail::ntru_solve(f, g, F, G) ? 1 : 0;
}
EOF

cxx=${CXX:-c++}
for source in "$out"/src/fndsa/src/*.cpp; do
  object="$out/obj/$(basename "$source" .cpp).o"
  "$cxx" -std=c++20 -O3 -DNDEBUG -fPIC -ffp-contract=off -Dfndsa=fndsa_$name \
    -I"$out/src/fndsa/include" -I"$out/src/fndsa/src" -c "$source" -o "$object"
done
library="$folder/libfndsa_$name.a"
rm -f "$library"
ar qc "$library" "$out"/obj/*.o
ranlib "$library"
echo "$library"
