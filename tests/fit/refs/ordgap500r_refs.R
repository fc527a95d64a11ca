# Reference of OrdfitJobTest.TheRecodedGapBenchmarkIsPolishedToMvtnorms
# (tests/fit/ordfit_job_test.cpp): the maximum of the recoded gap benchmark's
# likelihood (tools/bench/ordgap500r.qv on ordgap500r.dat) with mvtnorm's Miwa
# box probabilities at 4096 steps (tools/bench/ordgap500_ref.R ran nlminb at
# 128 steps, whose starts end up to 1.8e-5 apart), nlminb from that script's
# qv_start estimates, then again from where it stopped (nlminb ends with
# code 1 there; the warnings are those that Miwa's probabilities give in
# this likelihood, as in ordgap500_ref.R); -2 ln L there by Genz-Bretz at
# abseps 1e-9.  Its output is ordgap500r_refs.txt beside it.
# R 4.2, mvtnorm (r-cran-mvtnorm).  Run where ordgap500r.dat is (tools/bench):
#   Rscript ../../tests/fit/refs/ordgap500r_refs.R
# The data and the likelihood m2ll of tools/bench/ordgap500_ref.R.
define_only <- TRUE
source("ordgap500_ref.R")
start <- c(0.613191, 0.749244, 0.963032, 1.200218, -0.517177, 0.807033, -0.695064, 0.778963,
           -0.848897, 0.948835, -1.200497, 0.376260, 1.647651)
f <- function(x) m2ll(x, Miwa(steps = 4096))
o <- nlminb(start, f, control = list(eval.max = 2000, iter.max = 500, rel.tol = 1e-14))
o <- nlminb(o$par, f, control = list(eval.max = 2000, iter.max = 500, rel.tol = 1e-14))
cat("miwa4096 -2 ln L", sprintf("%.8f", o$objective), "conv", o$convergence, "\n")
cat("estimates L", sprintf("%.8f", o$par[1:4]), "\n")
cat("estimates T (t11 t21 t12 t22 t13 t23 t14 t24 t34)", sprintf("%.8f", o$par[5:13]), "\n")
set.seed(1)
cat("genzbretz1e-9 -2 ln L",
    sprintf("%.8f", m2ll(o$par, GenzBretz(maxpts = 1e7, abseps = 1e-9, releps = 0))), "\n")
