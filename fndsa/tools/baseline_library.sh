#!/bin/sh
# Builds the FN-DSA library of an earlier commit as a static library whose namespace is
# fndsa_baseline, for bench_fndsa_solver to run beside today's library in one process:
#
#   fndsa/tools/baseline_library.sh <commit> <folder outside the work tree>
#   cmake -S . -B build/solver -G Ninja -DCMAKE_BUILD_TYPE=Release \
#     -DCMAKE_CXX_STANDARD_LIBRARIES="-Wl,--whole-archive <folder>/libfndsa_baseline.a -Wl,--no-whole-archive -lgmp -lcrypto"
#   cmake --build build/solver --target bench_fndsa_solver && build/solver/bench/bench_fndsa_solver
#
# The earlier sources are taken from git into <folder>/src and compiled with the flags of a
# Release build of fndsa; nothing of them enters the work tree. Two entry points with C
# linkage are added, fndsa_baseline_generate_keypair and fndsa_baseline_ntru_solve.
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 <commit> <output folder>" >&2
  exit 2
fi
commit=$1
out=$(realpath -m "$2")
root=$(git rev-parse --show-toplevel)
case "$out/" in
  "$root"/*) echo "$0: the output folder must lie outside the work tree" >&2; exit 2 ;;
esac

rm -rf "$out/src" "$out/obj"
mkdir -p "$out/src" "$out/obj"
git -C "$root" archive "$commit" fndsa | tar -x -C "$out/src"
cat > "$out/src/fndsa/src/baseline_entry.cpp" <<'EOF'
#include <cstdint>
#include <cstring>

#include "fndsa/fndsa.hpp"
#include "ntru_solve.hpp"

extern "C" int fndsa_baseline_generate_keypair(std::uint8_t* signing_key, std::uint8_t* verifying_key) {
  fndsa::KeyPair pair;
  if (fndsa::generate_keypair(pair)) return 0;
  std::memcpy(signing_key, pair.signing_key.data(), pair.signing_key.size());
  std::memcpy(verifying_key, pair.verifying_key.data(), pair.verifying_key.size());
  return 1;
}

extern "C" int fndsa_baseline_ntru_solve(const std::int8_t* f, const std::int8_t* g, std::int8_t* F, std::int8_t* G) {
  return fndsa::detail::ntru_solve(f, g, F, G) ? 1 : 0;
}
EOF

cxx=${CXX:-c++}
for source in "$out"/src/fndsa/src/*.cpp; do
  object="$out/obj/$(basename "$source" .cpp).o"
  "$cxx" -std=c++20 -O3 -DNDEBUG -fPIC -ffp-contract=off -Dfndsa=fndsa_baseline \
    -I"$out/src/fndsa/include" -I"$out/src/fndsa/src" -c "$source" -o "$object"
done
rm -f "$out/libfndsa_baseline.a"
ar qc "$out/libfndsa_baseline.a" "$out"/obj/*.o
ranlib "$out/libfndsa_baseline.a"
echo "$out/libfndsa_baseline.a"
