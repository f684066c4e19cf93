#!/bin/sh
# Runs a small ctest project whose tests fail and pass in every way that
# matters to the retry, as the test command runs the suite, and checks that
# second-tries names exactly those that passed only at their second try:
#   second_tries.sh SECOND_TRIES CMAKE CTEST
set -eu
second_tries=$1 cmake=$2 ctest=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/src"
cat > "$dir/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(retries NONE)
enable_testing()
# Fails at its first run only.
function(flaky name)
  add_test(NAME ${name} COMMAND sh -c "[ -f ${CMAKE_BINARY_DIR}/${name}.ran ] || { touch ${CMAKE_BINARY_DIR}/${name}.ran; ${ARGN}; }")
endfunction()
flaky(FailsOnce.Then.Passes "echo first try; exit 1")
flaky(TimesOutOnce "sleep 5")
set_tests_properties(TimesOutOnce PROPERTIES TIMEOUT 1)
add_test(NAME Passes COMMAND true)
# Fails both times, printing what a record of a pass looks like.
add_test(NAME FailsTwice COMMAND sh -c "echo 'Test Passed.'; echo '1/4 Test: Passes'; exit 1")
CMAKE
"$cmake" -S "$dir/src" -B "$dir/build" >/dev/null
status=0
(cd "$dir/build" && "$ctest" -j 2 --repeat until-pass:2 >/dev/null 2>&1) || status=$?
if [ "$status" -eq 0 ]; then
  echo "the run passed although FailsTwice failed twice" >&2
  exit 1
fi
named=$("$second_tries" "$dir/build/Testing/Temporary/LastTest.log" | sort)
expected=$(printf '%s\n' FailsOnce.Then.Passes TimesOutOnce | sort)
if [ "$named" != "$expected" ]; then
  printf 'named:\n%s\nexpected:\n%s\n' "$named" "$expected" >&2
  exit 1
fi
echo "named: $(echo $named)"
