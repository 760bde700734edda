#!/usr/bin/env bash
# ./run's start of the wallet, in a copy of the tree whose set-up and build are stand-ins and
# whose wallet is a stand-in that records where it started, its arguments and SETTINGS_PATH:
# the wallet starts in the home folder (under xvfb-run when there is no display), arguments
# pass through unchanged but for a relative --config path, which like a relative SETTINGS_PATH
# is taken from the folder ./run was started in, and the wallet's exit status is ./run's.
#   tests/scripts/run_test.sh <source tree>
set -euo pipefail
source_tree=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # check <what> <command...>
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
same() {  # same <what> <expected file> <actual file>
  if ! cmp -s "$2" "$3"; then
    echo "FAILED: $1"
    diff "$2" "$3" || true
    failures=$((failures + 1))
  fi
}

# The tree: the real ./run; ./setup, release_build.sh and cmake that record what they are asked;
# the built wallet a script that records and ends with status 7.
tree=$scratch/tree
log=$scratch/log
mkdir -p "$tree/cmake" "$tree/build/release/app" "$scratch/bin" "$log"
cp "$source_tree/run" "$tree/run"
write_script() { printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$1"; chmod +x "$1"; }
write_script "$tree/setup" 'echo "setup $*" >>"$LOG/steps"'
cat >"$tree/cmake/release_build.sh" <<'EOF'
QV_RELEASE_BUILD=build/release
configure_release_build() { echo "configure $*" >>"$LOG/steps"; }
EOF
write_script "$scratch/bin/cmake" 'echo "cmake $*" >>"$LOG/steps"'
write_script "$scratch/bin/xvfb-run" '
printf "%s\n" "$@" >"$LOG/xvfb-run"
shift 3
exec "$@"'
write_script "$tree/build/release/app/quorvantelis-wallet" '
pwd >"$LOG/folder"
printf "%s\n" "$@" >"$LOG/arguments"
echo "${SETTINGS_PATH-unset}" >"$LOG/settings"
exit 7'
wallet=$tree/build/release/app/quorvantelis-wallet

home=$scratch/home
caller=$scratch/caller
mkdir -p "$home" "$caller"
start() {  # start <environment assignments...> -- <arguments...>: ./run from $caller; sets $status
  local environment=()
  while [[ $1 != -- ]]; do environment+=("$1"); shift; done
  shift
  rm -f "$log"/*
  status=0
  (cd "$caller" && env -u DISPLAY -u WAYLAND_DISPLAY -u SETTINGS_PATH HOME="$home" LOG="$log" \
    PATH="$scratch/bin:$PATH" "${environment[@]}" bash "$tree/run" "$@") || status=$?
}
expect_lines() { printf '%s\n' "$@" >"$scratch/expected"; }

# With a display: the wallet itself, in the home folder; a relative --config and SETTINGS_PATH
# are read from the caller's folder, every other argument as given.
start DISPLAY=:5 SETTINGS_PATH=conf/settings.ini -- --automation "two  words" --config rel.ini ""
check "the wallet's exit status is ./run's" test "$status" -eq 7
expect_lines "$home"
same "the wallet starts in the home folder" "$scratch/expected" "$log/folder"
expect_lines --automation "two  words" --config "$caller/rel.ini" ""
same "arguments pass through, a relative --config path from the caller's folder" "$scratch/expected" "$log/arguments"
expect_lines "$caller/conf/settings.ini"
same "a relative SETTINGS_PATH from the caller's folder" "$scratch/expected" "$log/settings"
check "no xvfb-run with a display" test ! -e "$log/xvfb-run"
expect_lines "setup " "setup --tests --missing" "configure ON" "cmake --build build/release -j$(nproc) --target quorvantelis-wallet"
same "set-up and build before the start" "$scratch/expected" "$log/steps"

# Without a display: under xvfb-run, still in the home folder; absolute paths and an unset
# SETTINGS_PATH stay as they are, and only the first --config's path is the wallet's.
start -- --config /etc/q.ini --config other.ini
check "the wallet's exit status through xvfb-run" test "$status" -eq 7
expect_lines -a -s "-screen 0 1280x800x24" "$wallet" --config /etc/q.ini --config other.ini
same "xvfb-run starts the built wallet with the arguments" "$scratch/expected" "$log/xvfb-run"
expect_lines "$home"
same "under xvfb-run the wallet starts in the home folder" "$scratch/expected" "$log/folder"
expect_lines unset
same "an unset SETTINGS_PATH stays unset" "$scratch/expected" "$log/settings"

# Wayland alone counts as a display; an absolute SETTINGS_PATH and a --config without a path
# (the wallet's own refusal) are passed as they are.
start WAYLAND_DISPLAY=wayland-0 SETTINGS_PATH=/abs/settings.ini -- --config
check "no xvfb-run on Wayland" test ! -e "$log/xvfb-run"
expect_lines --config
same "a --config without a path is the wallet's to refuse" "$scratch/expected" "$log/arguments"
expect_lines /abs/settings.ini
same "an absolute SETTINGS_PATH stays" "$scratch/expected" "$log/settings"

if ((failures)); then exit 1; fi
echo "run: all checks passed"
exit 0
