# References of the pairs whose second member never reaches the top category
# (tests/fit/shared_thresholds_job_test.cpp, the guide's
# examples/twin_top_category.qv): 300 pairs of a three-category trait drawn
# from a fixed seed, the first member cut at 0.25 and 1.0 (codes 0, 1, 2),
# the second only at 0.25 (codes 0 and 1).  The pairs are written as the
# records of the test (patterns and counts) and to twin_top_category.dat.
# Model: a correlation r of the two underlying standard normal variables,
# thresholds t1 < t2 equated for both members.  Two likelihoods of the same
# 3 x 2 table:
#   read: the second member's categories counted from its records, so its
#         code 1 is open above (above t1): what Qv fits;
#   written: its code 1 between t1 and t2, as the thresholds matrix says.
# Each is maximised by nlminb and by optim (BFGS, Nelder-Mead) from three
# starts on cell probabilities of mvtnorm (TVPACK, abseps 1e-14, the
# bivariate normal integral to double precision; boxes by differences of
# lower orthants), on the parameters (t1, log(t2 - t1), atanh(r)) so that
# every trial point is a model.
# R 4.2, mvtnorm (r-cran-mvtnorm).  Run: Rscript shared_thresholds_refs.R
suppressMessages(library(mvtnorm))
options(digits = 15)
set.seed(2718)
n <- 300
z <- rmvnorm(n, sigma = matrix(c(1, 0.5, 0.5, 1), 2))
d <- cbind(findInterval(z[, 1], c(0.25, 1.0)), findInterval(z[, 2], 0.25))
write.table(d, "twin_top_category.dat", row.names = FALSE, col.names = FALSE)
tab <- table(factor(d[, 1], 0:2), factor(d[, 2], 0:1))
cat("counts (member 1 rows 0..2, member 2 columns 0..1)\n")
print(tab)
for (a in 0:2) for (b in 0:1) cat("pattern", a, b, "count", tab[a + 1, b + 1], "\n")
# The probability below (x, y), infinite limits in closed form, and a box by
# differences of it.
lower <- function(x, y, r) {
  if (x == -Inf || y == -Inf) return(0)
  if (x == Inf) return(pnorm(y))
  if (y == Inf) return(pnorm(x))
  as.numeric(pmvnorm(upper = c(x, y), corr = matrix(c(1, r, r, 1), 2), algorithm = TVPACK(abseps = 1e-14)))
}
cell <- function(lo1, hi1, lo2, hi2, r) {
  lower(hi1, hi2, r) - lower(lo1, hi2, r) - lower(hi1, lo2, r) + lower(lo1, lo2, r)
}
m2ll <- function(t1, t2, r, written) {
  cut1 <- c(-Inf, t1, t2, Inf)
  cut2 <- if (written) c(-Inf, t1, t2) else c(-Inf, t1, Inf)
  s <- 0
  for (a in 0:2) for (b in 0:1) {
    k <- tab[a + 1, b + 1]
    if (k == 0) next
    p <- cell(cut1[a + 1], cut1[a + 2], cut2[b + 1], cut2[b + 2], r)
    if (!(p > 0)) return(1e10)  # a trial point where a cell's difference rounds to 0
    s <- s - 2 * k * log(p)
  }
  s
}
fit <- function(written) {
  f <- function(u) m2ll(u[1], u[1] + exp(u[2]), tanh(u[3]), written)
  starts <- list(c(0, log(1), 0), c(0.5, log(0.5), atanh(0.7)), c(-0.5, log(2), atanh(-0.3)))
  best <- NULL
  for (s in starts) {
    o1 <- nlminb(s, f, control = list(eval.max = 5000, iter.max = 2000, rel.tol = 1e-14))
    o2 <- optim(s, f, method = "BFGS", control = list(reltol = 1e-14, maxit = 2000))
    o3 <- optim(s, f, method = "Nelder-Mead", control = list(reltol = 1e-14, maxit = 20000))
    cat(if (written) "written" else "read", "start", s, ": nlminb", sprintf("%.6f", o1$objective),
        "BFGS", sprintf("%.6f", o2$value), "Nelder-Mead", sprintf("%.6f", o3$value), "\n")
    for (o in list(list(par = o1$par, value = o1$objective), o2, o3))
      if (is.null(best) || o$value < best$value) best <- o
  }
  u <- best$par
  cat(if (written) "written" else "read", ": -2 ln L", sprintf("%.6f", best$value),
      "t1", sprintf("%.6f", u[1]), "t2", sprintf("%.6f", u[1] + exp(u[2])), "r", sprintf("%.6f", tanh(u[3])), "\n")
  best
}
read <- fit(FALSE)
written <- fit(TRUE)
# Two groups sharing the thresholds, the second without a record in
# category 2, each variable given two thresholds (HIstogram 2 2): -2 ln L at
# the start values r = 0.2, thresholds -0.5 and 0.5 (the job's IT=0), as
# written (group 2's code 1 between the thresholds) and, for comparison,
# with group 2's code 1 open above.
g1 <- rbind(c(0, 0), c(1, 2), c(2, 1), c(2, 2), c(0, 1), c(1, 0))
g2 <- rbind(c(0, 0), c(1, 0), c(0, 1), c(1, 1))
cuts <- c(-Inf, -0.5, 0.5, Inf)
at_start <- function(top2) {
  s <- 0
  for (i in seq_len(nrow(g1))) {
    a <- g1[i, ]
    s <- s - 2 * log(cell(cuts[a[1] + 1], cuts[a[1] + 2], cuts[a[2] + 1], cuts[a[2] + 2], 0.2))
  }
  c2 <- c(cuts[1:2], top2, Inf)
  for (i in seq_len(nrow(g2))) {
    a <- g2[i, ]
    s <- s - 2 * log(cell(c2[a[1] + 1], c2[a[1] + 2], c2[a[2] + 1], c2[a[2] + 2], 0.2))
  }
  s
}
cat("two groups at the start: as written", sprintf("%.6f", at_start(0.5)), "open above", sprintf("%.6f", at_start(Inf)), "\n")
