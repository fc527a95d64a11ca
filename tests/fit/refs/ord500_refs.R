# Reference of OrdfitJobTest.TheBenchmarksEstimatesAreMvtnormsToTheirPrintedDigits
# (tests/fit/ordfit_job_test.cpp): the ordinal benchmark's fit, maximised by
# nlminb on mvtnorm's box probabilities.  The work is tools/bench/ord500_ref.R;
# its output, the figures of the test, is tools/bench/ord500_ref.txt.
# R 4.2, mvtnorm (r-cran-mvtnorm).  Run from tools/bench:
#   awk -v n=500 -f ord_data.awk > ord500.dat; Rscript ../../tests/fit/refs/ord500_refs.R
source("ord500_ref.R")
