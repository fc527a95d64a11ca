#!/usr/bin/env bash
# Saves and restores every script that can be saved: each example
# (examples/*.qv) and each whole-script case (tests/scripts/cases/*/job.qv).
#
#   save_restore_all.sh <bin-dir> <examples-dir> <cases-dir> [<first> <step>]
#
# The script's last job is made a multiple fit (" Options Multiple" before
# its last "End"), and "!@SAVE m.bin" and an "End" follow it: the run fits
# the job, saves the model and fits it again as the continued job.  A run
# that ends with status 0, a saved file and the continued job's estimates
# is a save; its model must then restore ("Get") and report, from its
# estimates to the workspace line, what the continued job reported.
# Scripts that cannot be saved (a job that stops with an error, a script
# whose last job is not fitted) are counted and named, not failed.  With
# <first> and <step> only the scripts first, first + step, ... of the sorted
# list run (CTest runs the list in shares).  QV_TIMES=1 writes each save's
# time in milliseconds to standard error.
set -u
bin=$(cd "$1" && pwd) examples=$(cd "$2" && pwd) cases=$(cd "$3" && pwd) first=${4:-0} step=${5:-1}
qvt=$bin/qvt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The continued job's estimates and fit figures: from its last estimates to
# the end of its fit statistics, without the front end's records (a
# restore runs outside the front-end mode) and without the comparisons with
# figures of earlier jobs (null and saturated models, power, intervals on
# the statistics), which belong to the run, not to the saved model.
figures() {
  awk '/^!@machine;/ { fe = 1 } /^!@human;/ { fe = 0; next } fe { next }
       /^ QV PARAMETER ESTIMATES/ { buf = ""; on = 1; est = 1 }
       /^ This problem used/ || /^ Saturated model fit/ || /% confidence intervals on/ { on = 0 }
       /^ Format to be used is/ { next }
       /^ Your model has/ { est = 0 }
       !on { next }
       est { buf = buf $0 "\n"; next }
       /^ (Your model has|Chi-squared fit of model|Degrees of freedom|Probability|Akaike|RMSEA|The Least Squares function value|-2 times log-likelihood|User defined function value|.Degrees of freedom.)/ { buf = buf $0 "\n" }
       END { printf "%s", buf }' "$1"
}

# Option words whose cells the file does not carry (the difference
# interval, the jiggled starts, the printed decimals): the restored job
# runs without them, so its figures are not the continued job's.
uncarried() {
  grep -i -E '^[[:space:]]*op' "$1" | grep -q -i -E '(^|[[:space:]])(fi|ji|nd)'
}

scripts=()
for f in "$examples"/*.qv; do scripts+=("E:$f"); done
for d in "$cases"/*/; do [[ -f $d/job.qv ]] && scripts+=("C:$d"); done

saved=0 unsaved=0 failed=0
unsaved_names=()
for ((k = first; k < ${#scripts[@]}; k += step)); do
  entry=${scripts[$k]}
  kind=${entry%%:*} path=${entry#*:}
  dir=$work/run
  rm -rf "$dir" && mkdir -p "$dir"
  if [[ $kind == E ]]; then
    name=example/$(basename "$path" .qv)
    cp "$examples"/* "$dir"/ 2>/dev/null
    src=$path
  else
    name=case/$(basename "$path")
    # A case whose golden ends with an error status is never saved.
    if [[ -f $path/expected.status && $(cat "$path/expected.status") != 0 ]]; then
      unsaved=$((unsaved + 1)); unsaved_names+=("$name"); continue
    fi
    cp -r "$path"/. "$dir"/
    rm -rf "$dir"/expected.*
    src=$path/job.qv
  fi
  # The line number of the last "End" (any case, alone on its line).
  last=$(grep -n -i -E '^[[:space:]]*end[[:space:]]*$' "$src" | tail -1 | cut -d: -f1)
  if [[ -z $last ]] || uncarried "$src"; then unsaved=$((unsaved + 1)); unsaved_names+=("$name"); continue; fi
  {
    head -n $((last - 1)) "$src"
    echo " Options Multiple"
    sed -n "${last}p" "$src"
    printf '!@SAVE m.bin\nEnd\n'
  } > "$dir/save.qv"
  t0=$(date +%s%N)
  (cd "$dir" && timeout 300 "$qvt" < save.qv > save.out 2>&1)
  status=$?
  [[ -n ${QV_TIMES:-} ]] && echo "time $name $((($(date +%s%N) - t0) / 1000000))" >&2
  figures "$dir/save.out" > "$dir/save.fig"
  if [[ $status -ne 0 || ! -s $dir/m.bin || ! -s $dir/save.fig ]]; then
    unsaved=$((unsaved + 1)); unsaved_names+=("$name"); continue
  fi
  # QV_KEEP_SAVES names a folder that keeps each save (the seeds of the
  # restore fuzzer and of tools/fuzz/resealed_damages.py).
  [[ -n ${QV_KEEP_SAVES:-} ]] && cp "$dir/m.bin" "$QV_KEEP_SAVES/${name//\//_}.bin"
  printf 'Restored model\n Get m.bin\nEnd\n' > "$dir/get.qv"
  (cd "$dir" && timeout 300 "$qvt" < get.qv > get.out 2>&1)
  status=$?
  figures "$dir/get.out" > "$dir/get.fig"
  saved=$((saved + 1))
  if [[ $status -ne 0 ]] || ! cmp -s "$dir/save.fig" "$dir/get.fig"; then
    failed=$((failed + 1))
    echo "FAIL $name (restore status $status)"
    grep -n 'error code\|damaged' "$dir/get.out" | head -5
    diff "$dir/save.fig" "$dir/get.fig" | head -20
  fi
done
echo "saved and restored: $saved, not savable: $unsaved, restored to other figures or refused: $failed"
for n in "${unsaved_names[@]}"; do echo "  not savable: $n"; done
[[ $failed -eq 0 ]]
