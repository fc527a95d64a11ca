#!/usr/bin/env bash
# make bench: times whole qvt processes side by side and prints the ratios
# that Qv sets itself as goals.
#
#   tools/bench/bench.sh <bin-dir> [runs]
#
# Columns, from one run of proctime (rounds interleave the three programs):
#   cfa    qvt fitting the three-factor CFA of cfa_hs9.qv by ML
#   cfaci  the same fit with likelihood-based 95% intervals on its nine
#          loadings (18 limits); the time per limit, (cfaci - cfa) / 18, is
#          reported, with no goal
#   empty  qvt on an empty script (start-up and exit only)
#   true   /bin/true (the cost of starting any process)
# and, when Rscript and lavaan are installed, lavaan's cfa() on the same
# matrix timed inside R (lavaan_cfa.R).  Goals:
#   fit cost  = cfa - empty,  at least 20 times below lavaan's cfa();
#   start-up  = empty - true, under 2 ms.
# Then a second table: qvt fitting one factor with ten indicators and free
# means by full-information ML to 10,000 rectangular records with 10% of the
# values missing (fiml10k.qv; the file is written by fiml_data.awk from a
# fixed seed), against lavaan's cfa(..., missing = "ml") on the same file
# timed inside R (lavaan_fiml.R).  Goal: the whole qvt process at least 5
# times faster than lavaan's fit.  FIML_RUNS sets its runs (default 10).
# Last, qvt fitting one factor to four ordinal items of three categories,
# 500 cases (ord500.qv; the file is written by ord_data.awk from a fixed
# seed), with the records in the order drawn and sorted by response pattern.
# Goals: the unsorted fit within 10% of the sorted one and under 60 s on one
# core, -2 ln L within 1e-3 of the reference that ord500_ref.R computes with
# mvtnorm (stored in ord500_ref.txt).  ORD_RUNS sets its runs (default 1).
# Then sparse ordinal records: one factor for forty binary items, 600
# records holding two items each (ordsparse.qv; the file is written by
# ordsparse_data.awk from a fixed seed), the whole qvt process timed (ORD_RUNS
# runs), with -2 ln L beside the reference that ordsparse_ref.R computes with
# mvtnorm (stored in ordsparse_ref.txt).  Goal: the check of the models'
# matrices for positive definiteness costs at most a fifth of an evaluation
# without it (with / without <= 1.2), measured by the Google Benchmark
# program ordsparse_bench (built when Google Benchmark is installed): one
# evaluation of the same model on the same records, CPU time, median of
# five repetitions, with the check and with it switched off.
# Then the set-up of 260,281 free parameters (par260k.qv: a constraint group
# with a 722 x 722 symmetric matrix of free elements, read, listed and
# started until its optimizer arrays overflow the workspace, error 119), the
# whole qvt process (PAR_RUNS runs, default 5).  Goal: under 1 s; every
# lookup of an element's parameter takes constant time (a search of the
# parameter list per element took 11 s here).
# Then the check of a claimed minimum (fit/newtchk.cpp): the Google Benchmark
# program check_cost_bench (built when Google Benchmark is installed) runs
# each bench fit as a whole run in one process, with the check and with it
# switched off, the two alternating, CPU time, medians over its iterations,
# and the evaluations of each.  The fits: cfa_hs9.qv, fiml10k.qv, ord500.qv,
# ordsparse.qv, ordgap500.qv, and the 93-parameter FIML fit f30.qv (three
# factors for thirty indicators with free means, 1,000 records with 10% of
# the values missing, f30.dat, drawn in R with MASS::mvrnorm; about 10 s a
# fit; CHECK_F30=0 leaves it out).  Goals: with / without <= 1.25 for f30,
# <= 1.10 for every other fit.
# With BEFORE set to the bin directory of a build from before the check of
# a claimed minimum came in (fit/README.md, "The check of a claimed
# minimum"), the whole FIML, sparse ordinal and ordinal fits are timed
# against it: user CPU seconds of the qvt process (bash's time), the two
# programs alternating run by run (FIML_RUNS runs of the FIML fit, ORD_RUNS
# of the ordinal ones), medians.  Goal: each fit within 10% of its time
# there (now / before <= 1.10).
# Last, an empty category: the one-factor model of four ordinal items, 500
# records, the fourth item of five codes of which nobody uses 1
# (ordgap500.qv, ordgap500.dat), against the same data with that item
# recoded 0 to 3 (ordgap500r.qv, ordgap500r.dat); both files and the
# reference were written by ordgap500_ref.R (mvtnorm, from a fixed seed;
# its output in ordgap500_ref.txt).  The two fits have one supremum: the
# thresholds around the empty category meet.  Goal: the fit with the empty
# category at most twice the recoded fit's time (ORD_RUNS runs each), both
# -2 ln L within 1e-3 of the reference.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
runs=${2:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/cfa_hs9.qv" "$here/fiml10k.qv" "$here/ord500.qv" "$here/ordsparse.qv" "$work/"
cp "$here/f30.qv" "$here/f30.dat" "$work/"
cp "$here/par260k.qv" "$here/ordgap500.qv" "$here/ordgap500.dat" "$here/ordgap500r.qv" "$here/ordgap500r.dat" "$work/"
awk -v n=10000 -f "$here/fiml_data.awk" > "$work/fiml10k.dat"
awk -v n=500 -f "$here/ord_data.awk" > "$work/ord500.dat"
awk -v n=600 -v p=40 -f "$here/ordsparse_data.awk" > "$work/ordsparse.dat"
LC_ALL=C sort "$work/ord500.dat" > "$work/ord500s.dat"
sed 's/File=ord500.dat/File=ord500s.dat/' "$here/ord500.qv" > "$work/ord500s.qv"
# The CFA with intervals on its loadings: the line before "End".
awk '/^End/ {print " Interval L 1 1 L 2 1 L 3 1 L 4 2 L 5 2 L 6 2 L 7 3 L 8 3 L 9 3"} {print}' \
  "$here/cfa_hs9.qv" > "$work/cfa_ci.qv"
: > "$work/empty.qv"
cd "$work"

# One plain run first: the report says whether the job was fitted.
"$bin/qvt" < cfa_hs9.qv > cfa_hs9.out
chisq=$(awk '/ Chi-squared fit of model >/ {print $NF; exit}' cfa_hs9.out)

echo "Timing $runs runs of each process (ms: median, quartiles, minimum)..."
"$bin/proctime" -n "$runs" -w 10 \
  cfa "$bin/qvt" cfa_hs9.qv \
  cfaci "$bin/qvt" cfa_ci.qv \
  empty "$bin/qvt" empty.qv \
  true /bin/true - > times.txt

peer=""
if command -v Rscript >/dev/null 2>&1 && Rscript -e 'suppressMessages(library(lavaan))' >/dev/null 2>&1; then
  echo "Timing lavaan's cfa() in R..."
  Rscript "$here/lavaan_cfa.R" cfa_hs9.qv 50 > lavaan.txt
  peer=yes
fi

echo
printf '%-28s %10s %10s %10s %10s\n' "process" "median" "q1" "q3" "min"
while read -r label med q1 q3 mn; do
  case $label in
    cfa) name="qvt, CFA by ML" ;;
    cfaci) name="qvt, CFA with 18 CI limits" ;;
    empty) name="qvt, empty script" ;;
    true) name="/bin/true" ;;
  esac
  printf '%-28s %10.3f %10.3f %10.3f %10.3f\n' "$name" "$med" "$q1" "$q3" "$mn"
done < times.txt
if [ -n "$peer" ]; then
  read -r _ med q1 q3 mn < <(grep '^lavaan ' lavaan.txt)
  printf '%-28s %10.3f %10.3f %10.3f %10.3f\n' "lavaan cfa(), in-process" "$med" "$q1" "$q3" "$mn"
else
  echo "lavaan cfa(): skipped (Rscript with lavaan not installed)"
fi

cfa=$(awk '$1 == "cfa" {print $2}' times.txt)
empty=$(awk '$1 == "empty" {print $2}' times.txt)
true_=$(awk '$1 == "true" {print $2}' times.txt)
echo
awk -v c="$cfa" -v e="$empty" -v t="$true_" 'BEGIN {
  s = e - t
  printf "start-up (empty - true):     %8.3f ms   goal < 2 ms: %s\n", s, (s < 2 ? "met" : "NOT met")
  printf "fit cost (cfa - empty):      %8.3f ms\n", c - e
}'
cfaci=$(awk '$1 == "cfaci" {print $2}' times.txt)
awk -v c="$cfa" -v i="$cfaci" 'BEGIN { printf "per CI limit ((cfaci - cfa) / 18): %8.3f ms\n", (i - c) / 18 }'
if [ -n "$peer" ]; then
  lav=$(awk '$1 == "lavaan" {print $2}' lavaan.txt)
  awk -v c="$cfa" -v e="$empty" -v l="$lav" 'BEGIN {
    f = c - e
    if (f <= 0) { printf "lavaan / fit cost:           fit cost below timing resolution; goal >= 20: met\n"; exit }
    r = l / f
    printf "lavaan / fit cost:           %8.1f        goal >= 20: %s\n", r, (r >= 20 ? "met" : "NOT met")
  }'
fi

# Full-information ML on 10,000 records.
fruns=${FIML_RUNS:-10}
"$bin/qvt" < fiml10k.qv > fiml10k.out
m2ll=$(awk '/ -2 times log-likelihood of data >/ {s = $0; sub(/.*>/, "", s); gsub(/ /, "", s); print s; exit}' fiml10k.out)
echo
echo "Timing $fruns runs of the FIML fit (10,000 records, 10% missing)..."
"$bin/proctime" -n "$fruns" -w 1 fiml "$bin/qvt" fiml10k.qv > ftimes.txt
fpeer=""
if [ -n "$peer" ]; then
  echo "Timing lavaan's cfa(missing = \"ml\") in R..."
  Rscript "$here/lavaan_fiml.R" fiml10k.dat 5 > lavaan_fiml.txt
  fpeer=yes
fi
echo
printf '%-28s %10s %10s %10s %10s\n' "process" "median" "q1" "q3" "min"
read -r _ med q1 q3 mn < ftimes.txt
printf '%-28s %10.3f %10.3f %10.3f %10.3f\n' "qvt, FIML 10k x 10" "$med" "$q1" "$q3" "$mn"
if [ -n "$fpeer" ]; then
  read -r _ lmed lq1 lq3 lmn < <(grep '^lavaan-fiml ' lavaan_fiml.txt)
  printf '%-28s %10.3f %10.3f %10.3f %10.3f\n' "lavaan FIML, in-process" "$lmed" "$lq1" "$lq3" "$lmn"
  awk -v q="$med" -v l="$lmed" 'BEGIN {
    r = l / q
    printf "lavaan FIML / qvt FIML:      %8.1f        goal >= 5: %s\n", r, (r >= 5 ? "met" : "NOT met")
  }'
  echo "qvt -2 ln L:    $m2ll"
  echo "lavaan -2 ln L: $(awk '$1 == "lavaan-fiml-m2ll" {print $2}' lavaan_fiml.txt)"
else
  echo "lavaan FIML: skipped (Rscript with lavaan not installed)"
  echo "qvt -2 ln L:    $m2ll"
fi
echo
if [ -z "$chisq" ]; then
  echo "note: the report of cfa_hs9.qv holds no fit statistics: the cfa column"
  echo "      times reading and preparing the job, not a fit"
else
  echo "qvt chi-squared:    $chisq"
  [ -n "$peer" ] && echo "lavaan chi-squared: $(awk '$1 == "lavaan-chisq" {print $2}' lavaan.txt)"
fi

# Ordinal records, unsorted and sorted.
oruns=${ORD_RUNS:-1}
"$bin/qvt" < ord500.qv > ord500.out
om2ll=$(awk '/ -2 times log-likelihood of data >/ {s = $0; sub(/.*>/, "", s); gsub(/ /, "", s); print s; exit}' ord500.out)
echo
echo "Timing $oruns run(s) of the ordinal fit (500 records, 4 items), unsorted and sorted..."
"$bin/proctime" -n "$oruns" -w 0 unsorted "$bin/qvt" ord500.qv sorted "$bin/qvt" ord500s.qv > otimes.txt
echo
printf '%-28s %10s %10s %10s %10s\n' "process" "median" "q1" "q3" "min"
while read -r label med q1 q3 mn; do
  printf '%-28s %10.3f %10.3f %10.3f %10.3f\n' "qvt, ordinal 500, $label" "$med" "$q1" "$q3" "$mn"
done < otimes.txt
ou=$(awk '$1 == "unsorted" {print $2}' otimes.txt)
os=$(awk '$1 == "sorted" {print $2}' otimes.txt)
awk -v u="$ou" -v s="$os" 'BEGIN {
  r = u / s
  printf "unsorted / sorted:           %8.3f        goal <= 1.10: %s\n", r, (r <= 1.10 ? "met" : "NOT met")
  printf "unsorted, seconds:           %8.1f        goal < 60: %s\n", u / 1000, (u < 60000 ? "met" : "NOT met")
}'
echo "qvt -2 ln L:       $om2ll"
echo "mvtnorm -2 ln L:   $(awk '$1 == "m2ll" && $2 == "genzbretz1e-9" {print $3}' "$here/ord500_ref.txt")"
grep -q 'less than requested accuracy' ord500.out && echo "note: the ordinal fit reported integrals short of their accuracy"

# Sparse ordinal records: the whole fit, then the check's share of an evaluation.
"$bin/qvt" < ordsparse.qv > ordsparse.out
sm2ll=$(awk '/ -2 times log-likelihood of data >/ {s = $0; sub(/.*>/, "", s); gsub(/ /, "", s); print s; exit}' ordsparse.out)
echo
echo "Timing $oruns run(s) of the sparse ordinal fit (600 records of 2 of 40 binary items)..."
"$bin/proctime" -n "$oruns" -w 0 sparse "$bin/qvt" ordsparse.qv > stimes.txt
echo
printf '%-28s %10s %10s %10s %10s\n' "process" "median" "q1" "q3" "min"
read -r _ med q1 q3 mn < stimes.txt
printf '%-28s %10.3f %10.3f %10.3f %10.3f\n' "qvt, sparse ordinal 600" "$med" "$q1" "$q3" "$mn"
echo "qvt -2 ln L:       $sm2ll"
echo "mvtnorm -2 ln L:   $(awk '$1 == "m2ll" {print $2}' "$here/ordsparse_ref.txt")"
if [ -x "$bin/ordsparse_bench" ]; then
  "$bin/ordsparse_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out=ordsparse_bench.csv --benchmark_out_format=csv > /dev/null 2>&1
  awk -F, '
    $1 ~ /PerEvaluation\/0_median"?$/ { on = $4 }
    $1 ~ /PerEvaluation\/1_median"?$/ { off = $4 }
    END {
      if (on == "" || off == "") { print "check / no check: ordsparse_bench gave no medians"; exit }
      r = on / off
      printf "evaluation with the check:   %8.3f ms CPU; without: %8.3f ms\n", on, off
      printf "with check / without:        %8.3f        goal <= 1.2: %s\n", r, (r <= 1.2 ? "met" : "NOT met")
    }' ordsparse_bench.csv
else
  echo "check / no check: skipped (ordsparse_bench not built: Google Benchmark not installed)"
fi

# An empty category against the same data recoded.
"$bin/qvt" < ordgap500.qv > ordgap500.out
"$bin/qvt" < ordgap500r.qv > ordgap500r.out
m2ll_of() { awk '/ -2 times log-likelihood of data >/ {s = $0; sub(/.*>/, "", s); gsub(/ /, "", s); print s; exit}' "$1"; }
gm2ll=$(m2ll_of ordgap500.out)
rm2ll=$(m2ll_of ordgap500r.out)
echo
echo "Timing $oruns run(s) of the ordinal fit with an empty category and of the recoded fit..."
"$bin/proctime" -n "$oruns" -w 0 gap "$bin/qvt" ordgap500.qv recoded "$bin/qvt" ordgap500r.qv > gtimes.txt
echo
printf '%-28s %10s %10s %10s %10s\n' "process" "median" "q1" "q3" "min"
while read -r label med q1 q3 mn; do
  printf '%-28s %10.3f %10.3f %10.3f %10.3f\n' "qvt, ordinal 500, $label" "$med" "$q1" "$q3" "$mn"
done < gtimes.txt
gt=$(awk '$1 == "gap" {print $2}' gtimes.txt)
rt=$(awk '$1 == "recoded" {print $2}' gtimes.txt)
awk -v g="$gt" -v r="$rt" 'BEGIN {
  x = g / r
  printf "empty category / recoded:    %8.3f        goal <= 2: %s\n", x, (x <= 2 ? "met" : "NOT met")
}'
echo "qvt -2 ln L, empty category: $gm2ll"
echo "qvt -2 ln L, recoded:        $rm2ll"
echo "mvtnorm -2 ln L:             $(awk '/m2ll miwa4096/ {v = $NF; if (b == "" || v < b) b = v} END {print b}' "$here/ordgap500_ref.txt")"
grep -q 'CODE RED' ordgap500.out && echo "note: the fit with the empty category ended with CODE RED"
grep -q 'non-positive definite' ordgap500.out && echo "note: the fit with the empty category met non-positive-definite integrals"
# The set-up of 260,281 parameters, up to its error 119.
pruns=${PAR_RUNS:-5}
"$bin/qvt" < par260k.qv > par260k.out 2>/dev/null || true
echo
echo "Timing $pruns run(s) of the set-up of 260,281 parameters (ends with error 119)..."
# The job ends with an error (status 1), which proctime refuses: a shell
# that runs qvt and ends with 0 is timed (a shell's start, about 1 ms, more).
printf '#!/bin/sh\n"%s" 2>/dev/null\nexit 0\n' "$bin/qvt" > qvt_any_status
chmod +x qvt_any_status
"$bin/proctime" -n "$pruns" -w 0 par260k "$work/qvt_any_status" par260k.qv > ptimes.txt
echo
printf '%-28s %10s %10s %10s %10s\n' "process" "median" "q1" "q3" "min"
read -r _ med q1 q3 mn < ptimes.txt
printf '%-28s %10.3f %10.3f %10.3f %10.3f\n' "qvt, 260,281 parameters" "$med" "$q1" "$q3" "$mn"
awk -v t="$med" 'BEGIN { printf "260,281 parameters, seconds: %8.2f        goal < 1: %s\n", t / 1000, (t < 1000 ? "met" : "NOT met") }'
grep -q 'error code is  119' par260k.out || echo "note: the set-up of 260,281 parameters did not end with error 119"
# The check of a claimed minimum: each fit with and without it, side by side.
echo
if [ -x "$bin/check_cost_bench" ]; then
  fits="cfa=cfa_hs9.qv fiml10k=fiml10k.qv ord500=ord500.qv ordsparse=ordsparse.qv ordgap500=ordgap500.qv"
  [ "${CHECK_F30:-1}" != 0 ] && fits="$fits f30=f30.qv"
  echo "Timing each fit with and without the check of a claimed minimum (check_cost_bench)..."
  # shellcheck disable=SC2086
  "$bin/check_cost_bench" --benchmark_format=json $fits > check_cost.json 2> /dev/null || true
  echo
  printf '%-12s %10s %10s %8s %10s %8s %10s   %s\n' "fit" "with ms" "without" "ratio" "evals" "check" "without" "goal"
  awk '
    function val() { v = $2; sub(/,$/, "", v); return v + 0 }
    /"name":/ { n = $0; sub(/.*BM_CheckCost\//, "", n); sub(/[\/"].*/, "", n); if (!(n in seen)) { seen[n] = 1; order[++k] = n } }
    /"with_ms":/ { w[n] = val() }
    /"without_ms":/ { o[n] = val() }
    /"ratio":/ { r[n] = val() }
    /"evals_with":/ { ew[n] = val() }
    /"check_evals":/ { ce[n] = val() }
    /"evals_without":/ { eo[n] = val() }
    END {
      if (k == 0) print "check_cost_bench gave no figures"
      for (i = 1; i <= k; ++i) {
        n = order[i]
        g = (n == "f30" ? 1.25 : 1.10)
        printf "%-12s %10.3f %10.3f %8.3f %10d %8d %10d   <= %.2f: %s\n", n, w[n], o[n], r[n], ew[n], ce[n], eo[n], g, (r[n] <= g ? "met" : "NOT met")
      }
    }' check_cost.json
else
  echo "check / no check of a claimed minimum: skipped (check_cost_bench not built: Google Benchmark not installed)"
fi

# The fits against the build before the check, when BEFORE names it.
if [ -n "${BEFORE:-}" ]; then
  before=$(cd "$BEFORE" && pwd)
  cpu_of() { local TIMEFORMAT=%U; { time "$1" < "$2" > /dev/null 2>&1; } 2>&1; }
  median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
  echo
  echo "Timing the fits against the build before the check ($before), user CPU seconds..."
  printf '%-28s %10s %10s %10s\n' "fit" "before" "now" "ratio"
  for fit in fiml10k ordsparse ord500; do
    case $fit in fiml10k) n=$fruns ;; *) n=$oruns ;; esac
    : > "b_$fit.txt"
    : > "n_$fit.txt"
    for _ in $(seq "$n"); do
      cpu_of "$before/qvt" "$fit.qv" >> "b_$fit.txt"
      cpu_of "$bin/qvt" "$fit.qv" >> "n_$fit.txt"
    done
    tb=$(median < "b_$fit.txt")
    tn=$(median < "n_$fit.txt")
    awk -v f="$fit" -v b="$tb" -v n="$tn" 'BEGIN {
      r = (b > 0 ? n / b : 0)
      printf "%-28s %10.2f %10.2f %10.3f   goal <= 1.10: %s\n", "qvt, " f, b, n, r, (b > 0 && r <= 1.10 ? "met" : "NOT met")
    }'
  done
fi
exit 0
