#!/usr/bin/env bash
# Runs one whole-script case through qvt or qvh in a fresh temporary directory
# and compares standard output, standard error and the exit status with the
# case's golden files.
#
#   run_case.sh <case-dir> <bin-dir> [--refresh]
#
# A case directory holds job.qv (the script, read on standard input), prog (a
# file containing "qvt" or "qvh"), any fixture files the script reads, and the
# goldens expected.out, expected.err and expected.status.  A case that also
# has expected.files checks the list of files the run left behind; each of
# those files that is a regular file has its expected copy in the case's
# directory expected.left/ and its contents are compared with it.  The
# elapsed times of the timing table vary from run to run and are masked
# before comparing, and so are the figures that a case's expected.mask
# names (sed -E commands).  A script that starts the front-end mode ("!@FRONT" on
# its first line) also has the machine-readable frames of its output
# checked (check_frames.sh).
#
# CI runs some 400 cases twice (the second time under the sanitizers), so
# the harness starts as few processes as it can: paths, names, the listing
# of the working directory and equal files are handled by bash itself, and
# diff runs only to show a difference.
set -u
shopt -s nullglob
abs_dir() {  # sets REPLY to the directory $1 as an absolute path, or fails
  [ -d "$1" ] || return 1
  case $1 in /*) REPLY=$1 ;; *) REPLY=$PWD/$1 ;; esac
  REPLY=${REPLY%/}
}
case ${BASH_SOURCE[0]} in */*) abs_dir "${BASH_SOURCE[0]%/*}" ;; *) abs_dir . ;; esac || exit 2
here=$REPLY
abs_dir "$1" || exit 2
case_dir=$REPLY
abs_dir "$2" || exit 2
bin_dir=$REPLY
mode=${3:-}
name=${case_dir##*/}
IFS= read -r -d '' prog < "$case_dir/prog"
prog=${prog//[ $'\n']/}
# A new temporary directory (mkdir fails on a name that exists: then try
# another) and the working directory inside it, made by one mkdir.
tries=0
while :; do
  top=${TMPDIR:-/tmp}/qvcase.$$.$RANDOM$RANDOM
  mkdir -m 700 "$top" "$top/run" 2>/dev/null && break
  tries=$((tries + 1))
  [ $tries -lt 20 ] || { echo "$name: cannot make a temporary directory"; exit 2; }
done
trap 'rm -rf "$top"' EXIT
work="$top/run"

# Copy fixtures (everything but the goldens) into the working directory.
fixtures=()
for f in "$case_dir"/*; do
  case ${f##*/} in expected.*|prog) ;; *) fixtures+=("$f") ;; esac
done
[ ${#fixtures[@]} -eq 0 ] || cp -r "${fixtures[@]}" "$work/"

# The names in the working directory, hidden ones too.
list_work() {
  local f
  shopt -s dotglob
  REPLY=()
  for f in "$work"/*; do REPLY+=("${f##*/}"); done
  shopt -u dotglob
}
cd "$work"
list_work
declare -A before=()
for f in "${REPLY[@]}"; do before[$f]=1; done
"$bin_dir/$prog" < job.qv > "$top/actual.out" 2> "$top/actual.err"
echo $? > "$top/actual.status"
# The files the run left, sorted as sort(1) sorts them.
list_work
left=()
for f in "${REPLY[@]}"; do [ -n "${before[$f]:-}" ] || left+=("$f"); done
if [ ${#left[@]} -gt 0 ]; then
  printf '%s\n' "${left[@]}" | sort > "$top/actual.files"
else
  : > "$top/actual.files"
fi

# A case may mask figures of its own that no reference gives (the golden
# then proves the layout and the messages): expected.mask holds sed -E
# commands applied to the report before comparing and refreshing.
times='s/^( (Reading script & data|Execution|TOTAL) +).{15}$/\1<elapsed time>/'
if [ -f "$case_dir/expected.mask" ]; then
  sed -E "$times" "$top/actual.out" | sed -E -f "$case_dir/expected.mask" > "$top/actual.masked"
else
  sed -E "$times" "$top/actual.out" > "$top/actual.masked"
fi

if [ "$mode" = "--refresh" ]; then
  cp "$top/actual.masked" "$case_dir/expected.out"
  cp "$top/actual.err" "$case_dir/expected.err"
  cp "$top/actual.status" "$case_dir/expected.status"
  if [ -f "$case_dir/expected.files" ]; then
    cp "$top/actual.files" "$case_dir/expected.files"
    rm -rf "$case_dir/expected.left"
    while IFS= read -r f; do
      if [ -f "$work/$f" ]; then
        mkdir -p "$case_dir/expected.left"
        cp "$work/$f" "$case_dir/expected.left/"
      fi
    done < "$top/actual.files"
  fi
  echo "refreshed $name"
  exit 0
fi

frames_ok=1
first=
IFS= read -r first < "$case_dir/job.qv"
if [[ ${first,,} == '!@front'* ]]; then
  if ! "$here/check_frames.sh" "$top/actual.out"; then
    echo "$name: the machine-readable frames of its output are malformed"
    frames_ok=0
  fi
fi

# Succeeds when the two files hold the same bytes.  Text files are read and
# compared in bash; a file holding a NUL byte (which bash cannot hold in a
# variable) is compared by cmp.
same_file() {
  local a b
  IFS= read -r -d '' a < "$1" && { cmp -s "$1" "$2"; return; }
  IFS= read -r -d '' b < "$2" && { cmp -s "$1" "$2"; return; }
  [ "$a" == "$b" ]
}

parts="out err status"
if [ -f "$case_dir/expected.files" ]; then parts="$parts files"; fi
status=0
for part in $parts; do
  want="$case_dir/expected.$part"
  got="$top/actual.$part"
  [ "$part" = out ] && got="$top/actual.masked"
  if [ ! -f "$want" ]; then
    echo "$name: missing golden expected.$part (create it with tests/scripts/refresh.sh $name)"
    status=1
  elif ! same_file "$want" "$got"; then
    diff -u --label "expected.$part" --label "actual.$part" "$want" "$got"
    echo "$name: $part differs from its golden"
    status=1
  fi
done
if [ -f "$case_dir/expected.files" ]; then
  while IFS= read -r f; do
    [ -f "$work/$f" ] || continue
    want="$case_dir/expected.left/$f"
    if [ ! -f "$want" ]; then
      echo "$name: missing expected copy expected.left/$f of a file the run left"
      status=1
    elif ! cmp -s "$want" "$work/$f"; then
      diff -u --label "expected.left/$f" --label "actual $f" "$want" "$work/$f"
      echo "$name: the file $f it left differs from its expected copy"
      status=1
    fi
  done < "$top/actual.files"
fi
[ $frames_ok = 1 ] || status=1
exit $status
