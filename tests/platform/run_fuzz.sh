#!/bin/sh
# Builds the profile fuzz target with clang++ (libFuzzer + AddressSanitizer) and runs it.
#   run_fuzz.sh 20     short run, as in the test suite
#   run_fuzz.sh 3600   long run
# Needs the packages clang and libclang-rt-14-dev. Exits 77 (skipped) without them.
set -eu

seconds=${1:-20}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
clangxx=${CLANGXX:-clang++}

if ! command -v "$clangxx" >/dev/null 2>&1; then
  echo "run_fuzz.sh: $clangxx not found, fuzzing skipped (install clang, libclang-rt-14-dev)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/profile-fuzz-XXXXXX")
keep_work=0
cleanup() { [ "$keep_work" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

# The settings engine, compiled in for the fuzzer to see its coverage.
engine="$root/platform/profile"
if ! "$clangxx" -std=c++20 -O1 -g -Wall -Wextra -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -I"$root" \
    "$here/fuzz_profile.cpp" "$engine/profile.cpp" "$engine/file_rewrite.cpp" \
    "$engine/file_rewrite_linux.cpp" "$engine/profile_lines.cpp" "$engine/text_encoding.cpp" \
    "$root/platform/base/file_reach_linux.cpp" -o "$work/fuzz_profile"; then
  echo "run_fuzz.sh: cannot build the fuzz target with $clangxx -fsanitize=fuzzer"
  exit 1
fi

# A few seeds in the shapes the program writes and meets.
mkdir "$work/corpus"
printf '[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n' >"$work/corpus/created"
printf '\357\273\277; note\n[Other]\nKey = x\n\n[settings]\r\n  min =1\rConCheck' >"$work/corpus/mixed"
printf '[Settings]\r\nMin=1\r\n[Settings]\r\nMin=0\r\nmin=2' >"$work/corpus/duplicates"
{ printf '\377\376'; printf '[Settings]\r\nMin="1"\r\n' | iconv -f UTF-8 -t UTF-16LE; } >"$work/corpus/utf16"
{ printf '\376\377'; printf '[Settings] ; mine\r\nMin=1\032\r\n' | iconv -f UTF-8 -t UTF-16BE; } >"$work/corpus/utf16be"
printf '[Settings] ; mine\r\nAdvMode\r\nMin=1\032\r\n\032' >"$work/corpus/comment-and-eof"
# Words of the format, so that mutations reach the interesting lines quickly.
cat >"$work/dict" <<'WORDS'
"[Settings]"
"[settings]"
"[Other]"
"AdvMode="
"Min="
"min ="
"ConCheck="
"Key="
"\x0d\x0a"
"\x0a"
"\x0d"
"\xef\xbb\xbf"
"\xff\xfe"
"\xfe\xff"
"\x1a"
" ; mine"
"\x00\x0d\x00\x0a"
"\x00[\x00S\x00]"
"\x0d\x00\x0a\x00"
"[\x00S\x00]\x00"
"M\x00i\x00n\x00=\x00"
"\""
"'"
"\x00"
"="
"["
"]"
";"
" "
"\x09"
WORDS

# Every input is saved with fsync: keep the fuzzer's settings file in memory when we can.
files=$(mktemp -d /dev/shm/profile-fuzz-XXXXXX 2>/dev/null || mktemp -d "$work/files-XXXXXX")
trap 'rm -rf "$files"; cleanup' EXIT
if ! TMPDIR="$files" "$work/fuzz_profile" -max_total_time="$seconds" -print_final_stats=1 \
    -dict="$work/dict" -artifact_prefix="$work/" "$work/corpus"; then
  keep_work=1
  echo "run_fuzz.sh: failure; the failing input is kept in $work"
  exit 1
fi
