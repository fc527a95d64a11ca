#!/usr/bin/env bash
# A directory on standard input: a read error, not an empty script.  qvt and
# qvh stop with error 175 and status 1; qvrun passes that status back, and in
# remote mode does not run the program at all and fails with "!QvError!".
#
#   unreadable_stdin.sh <bin-dir>
set -u
bin_dir=$(cd "$1" && pwd) || exit 2
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
cd "$top"
mkdir script.d
fails=0

# expect NAME STATUS WANT-STATUS FILE PATTERN...: each pattern is a fixed
# line that FILE must hold.
expect() {
  local name=$1 status=$2 want=$3 file=$4
  shift 4
  if [ "$status" != "$want" ]; then
    echo "$name: exit status $status, expected $want"
    fails=1
  fi
  local line
  for line in "$@"; do
    if ! grep -qxF -- "$line" "$file"; then
      echo "$name: no line \"$line\" in its output:"
      cat "$file"
      fails=1
    fi
  done
}

read_error=" Read error at line 1 of your input script: Is a directory"
code="  We have a problem whose error code is  175"
for prog in qvt qvh; do
  "$bin_dir/$prog" < script.d > "$prog.out" 2> "$prog.err"
  expect "$prog < directory" $? 1 "$prog.out" "$read_error" "$code" " of your input script"
  expect "$prog < directory (stderr)" 0 0 "$prog.err" "STOP 911 statement executed"
done

PATH="$bin_dir:$PATH" "$bin_dir/qvrun" script.d qvrun.out 2> qvrun.err
expect "qvrun directory file" $? 1 qvrun.out "$read_error" "$code"
PATH="$bin_dir:$PATH" "$bin_dir/qvrun" -h script.d qvrun_h.out 2> qvrun_h.err
expect "qvrun -h directory file" $? 1 qvrun_h.out "$read_error" "$code"

mkdir remote && cd remote
PATH="$bin_dir:$PATH" "$bin_dir/qvrun" -r < ../script.d > ../remote.out 2> ../remote.err
status=$?
cd ..
expect "qvrun -r < directory" $status 1 remote.out "can't read input in remote" "!QvError!"
if [ -e "remote/_qv#Output#.qvl" ]; then
  echo "qvrun -r < directory: the program ran on a script that could not be read"
  fails=1
fi

exit $fails
