# The build users run: ./run builds the wallet's executable in this tree, and ./test builds
# the tests beside it and runs them there, so the two cannot drift apart. Sourced by both,
# from the top of the tree. Only targets are added for the tests: the compiler (the default
# one, gcc), the build type and the flags of the libraries and the executable are the same.
# ./test configures it with the tests; ./run keeps them only once their packages are installed
# (`./setup --tests`), so that a machine set up for the wallet alone configures without them.
QV_RELEASE_BUILD=build/release

# configure_release_build [ON|OFF]: with the test targets (ON, the default) or without.
configure_release_build() {
  local tests=${1:-ON}
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$QV_RELEASE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS="$tests" -DQV_BUILD_BENCH=OFF \
    "${launcher[@]}"
}
