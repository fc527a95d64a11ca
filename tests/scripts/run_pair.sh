#!/usr/bin/env bash
# Runs the scripts of two whole-script cases back to back, as one script
# through qvt, and compares the report with the two cases' goldens: a job's
# report must be the same whether it runs alone or after other jobs.
#
#   run_pair.sh <first-case-dir> <second-case-dir> <bin-dir>
#
# Both cases are qvt cases whose scripts end normally.  The expected report
# is the first case's golden without its end-of-input rule, followed by the
# second case's golden without its start-up lines.  The elapsed times and
# the run's running total of warnings (which counts the first script's too)
# are masked on both sides.
set -u
# CI runs the pairs twice (the second time under the sanitizers), so the
# harness starts as few processes as it can: paths, names, the goldens'
# shape and equal reports are handled by bash itself, diff runs only to show
# a difference.
shopt -s nullglob
abs_dir() {  # sets REPLY to the directory $1 as an absolute path, or fails
  [ -d "$1" ] || return 1
  case $1 in /*) REPLY=$1 ;; *) REPLY=$PWD/$1 ;; esac
  REPLY=${REPLY%/}
}
abs_dir "$1" || exit 1
first=$REPLY
abs_dir "$2" || exit 1
second=$REPLY
abs_dir "$3" || exit 1
bin_dir=$REPLY
name="${first##*/} then ${second##*/}"
# Sets REPLY to the whole contents of the text file $1 (up to a NUL byte).
slurp() { REPLY=; IFS= read -r -d '' REPLY < "$1"; }
# Succeeds when the two files hold the same bytes: read and compared in
# bash, or by cmp for a file holding a NUL byte (which bash cannot hold in
# a variable).
same_file() {
  local a b
  IFS= read -r -d '' a < "$1" && { cmp -s "$1" "$2"; return; }
  IFS= read -r -d '' b < "$2" && { cmp -s "$1" "$2"; return; }
  [ "$a" == "$b" ]
}

# A new temporary directory (mkdir fails on a name that exists: then try
# another) and the working directory inside it, made by one mkdir.
tries=0
while :; do
  top=${TMPDIR:-/tmp}/qvpair.$$.$RANDOM$RANDOM
  mkdir -m 700 "$top" "$top/run" 2>/dev/null && break
  tries=$((tries + 1))
  [ $tries -lt 20 ] || { echo "$name: cannot make a temporary directory"; exit 1; }
done
trap 'rm -rf "$top"' EXIT
work="$top/run"

for c in "$first" "$second"; do
  slurp "$c/prog"; prog=${REPLY//[ $'\n']/}
  slurp "$c/expected.status"; want_status=$REPLY
  while [[ $want_status == *$'\n' ]]; do want_status=${want_status%$'\n'}; done
  if [ "$prog" != qvt ] || [ "$want_status" != 0 ] || [ -s "$c/expected.err" ]; then
    echo "$name: ${c##*/} is not a qvt case that ends normally"
    exit 1
  fi
  # Fixtures (everything but the goldens and the script).
  fixtures=()
  for f in "$c"/*; do
    case ${f##*/} in expected.*|prog|job.qv) ;; *) fixtures+=("$f") ;; esac
  done
  [ ${#fixtures[@]} -eq 0 ] || cp -r "${fixtures[@]}" "$work/"
done
cat "$first/job.qv" "$second/job.qv" > "$work/job.qv"

# The goldens hold the elapsed times masked already.
count='s/^( Total number of warnings issued:).*$/\1 <count>/'
times='s/^( (Reading script & data|Execution|TOTAL) +).{15}$/\1<elapsed time>/'

# The start-up lines: a blank line, the banner, a blank line, the version.
# The expected report: the first golden but its last line (the end-of-input
# rule), then the second golden after its start-up lines.
printf -v rule '%78s' ''
rule=" ${rule// /_}"
slurp "$first/expected.out"
first_out=${REPLY%$'\n'}
first_last=${first_out##*$'\n'}
first_out=${first_out%$'\n'*}$'\n'
slurp "$second/expected.out"
second_out=${REPLY#*$'\n'}
second_line2=${second_out%%$'\n'*}
for i in 2 3 4; do second_out=${second_out#*$'\n'}; done
if [ "$first_last" != "$rule" ] || [ "$second_line2" != " ** Qv startup successful **" ]; then
  echo "$name: unexpected shape of the goldens"
  exit 1
fi
printf '%s%s' "$first_out" "$second_out" > "$top/expected.out"
sed -E "$count" "$top/expected.out" > "$top/expected.masked"

cd "$work"
"$bin_dir/qvt" < job.qv > "$top/actual.out" 2> "$top/actual.err"
status=$?
sed -E -e "$times" -e "$count" "$top/actual.out" > "$top/actual.masked"

result=0
if [ "$status" != 0 ] || [ -s "$top/actual.err" ]; then
  echo "$name: exit status $status"
  cat "$top/actual.err"
  result=1
fi
if ! same_file "$top/expected.masked" "$top/actual.masked"; then
  diff -u --label "expected (the goldens)" --label "actual (one script)" "$top/expected.masked" "$top/actual.masked"
  echo "$name: the report of the two scripts run together differs from their goldens"
  result=1
fi
exit $result
