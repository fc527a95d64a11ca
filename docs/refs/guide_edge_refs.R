# Reference values of the numbers that docs/guide.md prints for its examples
# of a mixture whose components lie far apart (examples/mixture_far.qv) and
# of an ordinal item with an empty category (examples/ordinal_gap.qv);
# tests/docs/check_guide.sh holds Qv's report to the printed values, and
# each printed value to these references.
#
# Run (from this folder): Rscript guide_edge_refs.R > guide_edge_refs.txt
# It writes mixture_far.dat, ordinal_gap.dat and ordinal_gap_recoded.dat
# into ../../examples/ (fixed seeds: the same files each run).  Tools: base R
# (stats::optim, nlminb, dnorm, qnorm).
f8 <- function(x) formatC(x, digits = 8, format = "g")
say <- function(name, x) cat(sprintf("%-44s %s\n", name, f8(x)))
ex <- file.path("..", "..", "examples")

# ---- mixture_far: 300 values, component 1 N(0, 1) with probability 0.4,
# component 2 N(20, 1.5^2).  The reference maximises the mixture likelihood
# -2 sum ln(p f1 + (1 - p) f2) with optim (BFGS, Nelder-Mead, BFGS) and
# nlminb from three starts.
set.seed(53)
n <- 300
first <- runif(n) < 0.4
y <- round(ifelse(first, rnorm(n, 0, 1), rnorm(n, 20, 1.5)), 3)
writeLines(formatC(y, format = "f", digits = 3), file.path(ex, "mixture_far.dat"))
m2ll <- function(th) {
  p <- th[1]
  if (p <= 0 || p >= 1 || th[4] <= 0 || th[5] <= 0) return(1e10)
  -2 * sum(log(p * dnorm(y, th[2], sqrt(th[4])) + (1 - p) * dnorm(y, th[3], sqrt(th[5]))))
}
ctl <- list(maxit = 10000, reltol = 1e-15)
best <- NULL
for (th0 in list(c(0.5, 0, 20, 1, 1), c(0.3, 2, 15, 4, 4), c(0.6, -1, 22, 0.5, 3))) {
  o <- optim(th0, m2ll, method = "BFGS", control = ctl)
  o <- optim(o$par, m2ll, method = "Nelder-Mead", control = ctl)
  o <- optim(o$par, m2ll, method = "BFGS", control = ctl)
  nl <- nlminb(o$par, m2ll, control = list(rel.tol = 1e-15, eval.max = 5000, iter.max = 5000))
  for (r in list(list(v = o$value, p = o$par), list(v = nl$objective, p = nl$par)))
    if (is.null(best) || r$v < best$v) best <- r
}
th <- best$p
cat("== mixture_far (the mixture -2 ln L, optim and nlminb from three starts)\n")
say("values drawn from component 1", sum(first))
say("-2 ln L", best$v)
say("P 1 1 (weight of component 1)", th[1])
say("M 1 1", th[2]); say("N 1 1", th[3]); say("V 1 1", th[4]); say("W 1 1", th[5])
say("statistics: 300 values + 1 + 1", n + 2)
say("first value", y[1])
say("its distance from component 1 in sd at the start", (y[1] - 0.01) / 1)

# ---- ordinal_gap: one item coded 0 to 3, 200 records, none of them 2.  The
# likelihood of one ordinal variable is the multinomial of its categories,
# so the maximum is the saturated value -2 sum n_k ln(n_k / N), reached with
# thresholds at the normal quantiles of the cumulative proportions; the two
# around the empty category meet.
x <- rep(c(0, 1, 3), c(50, 90, 60))
set.seed(54)
x <- sample(x)
writeLines(as.character(x), file.path(ex, "ordinal_gap.dat"))
writeLines(as.character(ifelse(x == 3, 2, x)), file.path(ex, "ordinal_gap_recoded.dat"))
nk <- table(x); N <- sum(nk)
cat("== ordinal_gap (closed form: the saturated multinomial)\n")
say("records of category 0", nk[["0"]]); say("records of category 1", nk[["1"]])
say("records of category 3", nk[["3"]])
say("-2 ln L = -2 sum n ln(n / N)", -2 * sum(nk * log(nk / N)))
say("threshold 1 = qnorm(50 / 200)", qnorm(50 / N))
say("thresholds 2 and 3 = qnorm(140 / 200)", qnorm(140 / N))
say("statistics: 200 values + 1 + 1", N + 2)
