#!/usr/bin/env bash
# ./setup against stub programs (nothing is installed): the wallet's set-up names no test
# package and no Node, --tests adds them and the page tests' npm packages, and a package lock
# held by another install is waited for, within the bound.
#   tests/scripts/setup_test.sh <source tree>
set -euo pipefail
source_tree=$1
for script in setup run test; do bash -n "$source_tree/$script"; done

scratch=$(mktemp -d)
other_install=
clean_up() {
  if [[ -n $other_install ]]; then kill "$other_install" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap clean_up EXIT
failures=0
check() {  # check <what> <command...>
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
names() { tr ' ' '\n' <<<"$1" | grep -vx -- '' ; }
has_word() { grep -qw -- "$2" <<<"$1"; }

# The tree: ./setup and a page-test folder with a lockfile. The stubs: a machine with nothing
# installed, no Node, and an apt-get that finds the package lock taken the first
# $LOCKED_CALLS times (counted in a file) and records every call.
tree=$scratch/tree
mkdir -p "$tree/tests/frontend"
cp "$source_tree/setup" "$tree/setup"
echo '{"lockfileVersion": 3}' >"$tree/tests/frontend/package-lock.json"
stubs=$scratch/bin
mkdir -p "$stubs"
for tool in bash grep mktemp cat rm cmp cp dirname mkdir tr; do ln -s "$(command -v "$tool")" "$stubs/$tool"; done
write_stub() { printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$stubs/$1"; chmod +x "$stubs/$1"; }
write_stub id 'echo 0'
write_stub dpkg-query 'exit 1'
write_stub sleep ':'
write_stub apt-get '
echo "$*" >>"$LOG/apt-get"
count=$(( $(cat "$LOG/locked" 2>/dev/null || echo 0) + 1 ))
echo "$count" >"$LOG/locked"
if ((count <= LOCKED_CALLS)); then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 99 (apt-get)" >&2
  exit 100
fi'
write_stub npm 'echo "$PWD $*" >>"$LOG/npm"; mkdir -p node_modules'

run_setup() {  # run_setup <log folder> <locked calls> [arguments]; its stderr goes to <log>/stderr
  local log=$1 locked=$2
  shift 2
  mkdir -p "$log"
  env -i PATH="$stubs" LOG="$log" LOCKED_CALLS="$locked" LOCK_WAIT_SECONDS="${WAIT:-600}" \
    "$stubs/bash" "$tree/setup" "$@" >"$log/stdout" 2>"$log/stderr"
}

# Only stubs are ever found: no real package tool runs, whatever the script does.
run_setup "$scratch/list" 0 --list || check "--list succeeds" false
wallet_list=$(cat "$scratch/list/stdout")
run_setup "$scratch/tests-list" 0 --tests --list || check "--tests --list succeeds" false
tests_list=$(cat "$scratch/tests-list/stdout")
check "--list installs nothing" test ! -e "$scratch/list/apt-get" -a ! -e "$scratch/tests-list/apt-get"
for test_only in nodejs npm libgtest-dev webkit2gtk-driver clang-14; do
  check "the wallet's packages name no $test_only" bash -c "! grep -qx -- '$test_only' <<<'$wallet_list'"
done
check "the wallet needs the window's libraries" has_word "$wallet_list" libwebkit2gtk-4.1-dev
check "the tests' packages include the wallet's" bash -c "[[ -z \$(comm -23 <(sort <<<'$wallet_list') <(sort <<<'$tests_list')) ]]"

# The wallet alone, the lists' lock taken twice: update is asked again until it gets it. A
# package install (a process named dpkg) runs meanwhile, and is named.
cp "$(command -v sleep)" "$scratch/dpkg"
"$scratch/dpkg" 600 &
other_install=$!
for ((i = 0; i < 1200; i++)); do  # until it runs under its name: at most a minute
  [[ $(cat "/proc/$other_install/comm" 2>/dev/null) == dpkg ]] && break
  sleep 0.05
done
run_setup "$scratch/wallet" 2 || check "wallet set-up succeeds" false
kill "$other_install" 2>/dev/null || true
check "the running install is named" grep -q "another package install is running (dpkg $other_install); waiting" \
  "$scratch/wallet/stderr"
apt_calls=$(cat "$scratch/wallet/apt-get" 2>/dev/null || true)
check "update asked three times, then one install" \
  test "$(grep -c ' update$' <<<"$apt_calls"),$(grep -c ' install ' <<<"$apt_calls")" = "3,1"
install=$(grep ' install ' <<<"$apt_calls" || true)
check "install waits for dpkg's lock" has_word "$install" "DPkg::Lock::Timeout=[0-9]*"
check "install asks for the wallet's packages" has_word "$install" libgtk-3-dev
for test_only in nodejs npm libgtest-dev clang-14; do
  check "the wallet's install names no $test_only" bash -c "! grep -qw -- '$test_only' <<<'$install'"
done
check "no npm for the wallet" test ! -e "$scratch/wallet/npm"
check "the wait is said" grep -q "another package install holds the package lock; waiting" "$scratch/wallet/stderr"
check "apt-get's own error is shown" grep -q "Could not get lock /var/lib/apt/lists/lock" "$scratch/wallet/stderr"

# With the tests: their packages, Debian's Node, and npm ci in the page tests' folder.
run_setup "$scratch/tests" 0 --tests || check "test set-up succeeds" false
install=$(grep ' install ' "$scratch/tests/apt-get" || true)
for wanted in libgtk-3-dev libgtest-dev clang-14 nodejs npm; do
  check "the tests' install asks for $wanted" has_word "$install" "$wanted"
done
check "npm ci in tests/frontend" grep -qx "$tree/tests/frontend ci --no-audit --no-fund" "$scratch/tests/npm"
check "the lockfile is marked installed" cmp -s "$tree/tests/frontend/package-lock.json" \
  "$tree/tests/frontend/node_modules/.installed-package-lock.json"

# A lock that stays taken: setup gives up once the bound has passed, with apt-get's error.
status=0
WAIT=0 run_setup "$scratch/held" 1000 || status=$?
check "a lock held past the bound fails set-up" test "$status" -ne 0
check "and asks only once with no time left" test "$(wc -l <"$scratch/held/apt-get")" -eq 1

if ((failures)); then exit 1; fi
echo "setup: all checks passed"
exit 0
