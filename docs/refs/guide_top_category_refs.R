# References of the guide's "Shared thresholds and a top category nobody
# reached" (section 4.7): examples/twin_top_category.qv and
# examples/twin_rare_top_hist.qv.  Bivariate probit likelihoods of ordinal
# pairs, cells by mvtnorm (TVPACK, abseps 1e-14, lower orthants differenced),
# maximised by nlminb and by optim (BFGS, Nelder-Mead) from three starts on
# unconstrained parameters (t1, log(t2 - t1), atanh(r), ...).
# R 4.2, mvtnorm (r-cran-mvtnorm).  Run from docs/refs/ (it reads and, for
# the twins, writes examples/*.dat): Rscript guide_top_category_refs.R
suppressMessages(library(mvtnorm))
options(digits = 15)
ex <- "../../examples/"
lower <- function(x, y, r) {
  if (x == -Inf || y == -Inf) return(0)
  if (x == Inf) return(pnorm(y))
  if (y == Inf) return(pnorm(x))
  as.numeric(pmvnorm(upper = c(x, y), corr = matrix(c(1, r, r, 1), 2), algorithm = TVPACK(abseps = 1e-14)))
}
cell <- function(lo1, hi1, lo2, hi2, r) lower(hi1, hi2, r) - lower(lo1, hi2, r) - lower(hi1, lo2, r) + lower(lo1, lo2, r)
# -2 ln L of pairs d (n x 2 codes) at thresholds t1 < t2 and correlation r;
# top2: the upper limit of member 2's code 1 (t2 as written, Inf open above).
m2ll <- function(d, t1, t2, r, top2 = t2) {
  cut1 <- c(-Inf, t1, t2, Inf)
  cut2 <- c(-Inf, t1, top2, Inf)
  tab <- table(factor(d[, 1], 0:2), factor(d[, 2], 0:2))
  s <- 0
  for (a in 0:2) for (b in 0:2) {
    k <- tab[a + 1, b + 1]
    if (k == 0) next
    p <- cell(cut1[a + 1], cut1[a + 2], cut2[b + 1], cut2[b + 2], r)
    if (is.na(p) || p <= 0) return(1e10)
    s <- s - 2 * k * log(p)
  }
  s
}
best_of <- function(f, starts, label) {
  best <- NULL
  for (s in starts) {
    o1 <- nlminb(s, f, control = list(eval.max = 5000, iter.max = 2000, rel.tol = 1e-14))
    o2 <- optim(s, f, method = "BFGS", control = list(reltol = 1e-14, maxit = 2000))
    o3 <- optim(s, f, method = "Nelder-Mead", control = list(reltol = 1e-14, maxit = 20000))
    cat(label, "start", sprintf("%.3f", s), ": nlminb", sprintf("%.6f", o1$objective), "BFGS", sprintf("%.6f", o2$value),
        "Nelder-Mead", sprintf("%.6f", o3$value), "\n")
    for (o in list(list(par = o1$par, value = o1$objective), o2, o3))
      if (is.null(best) || o$value < best$value) best <- o
  }
  best
}

# 1. examples/twin_top_category.qv: 300 pairs (tests/fit/refs/
# shared_thresholds_refs.R draws them), the second member in codes 0 and 1
# only.  Job 1 reads member 2's code 1 as open above; job 2 (HIstogram 2 2)
# as written.
d <- as.matrix(read.table(paste0(ex, "twin_top_category.dat")))
starts <- list(c(0, log(1), 0), c(0.5, log(0.5), atanh(0.7)), c(-0.5, log(2), atanh(-0.3)))
for (written in c(FALSE, TRUE)) {
  f <- function(u) m2ll(d, u[1], u[1] + exp(u[2]), tanh(u[3]), if (written) u[1] + exp(u[2]) else Inf)
  o <- best_of(f, starts, if (written) "pairs as written" else "pairs read")
  u <- o$par
  cat(if (written) "pairs as written" else "pairs read", ": -2 ln L", sprintf("%.6f", o$value), "t1",
      sprintf("%.6f", u[1]), "t2", sprintf("%.6f", u[1] + exp(u[2])), "r", sprintf("%.6f", tanh(u[3])), "\n")
}

# 2. Twins in two groups sharing the thresholds, a rare top category: 300 MZ
# pairs (r 0.8) and 40 DZ pairs (r 0.4), liabilities cut at 0.3 and 2.0; the
# seed is the first from 1 on whose DZ pairs have no code 2 while both MZ
# members have some.  Written to examples/twin_rare_mz.dat and
# twin_rare_dz.dat.  The model as written (the DZ group given HIstogram 2 2):
# thresholds shared, a correlation per group.
draw <- function(n, r) {
  z <- rmvnorm(n, sigma = matrix(c(1, r, r, 1), 2))
  cbind(findInterval(z[, 1], c(0.3, 2.0)), findInterval(z[, 2], c(0.3, 2.0)))
}
seed <- 0
repeat {
  seed <- seed + 1
  set.seed(seed)
  mz <- draw(300, 0.8)
  dz <- draw(40, 0.4)
  if (max(dz) < 2 && max(mz[, 1]) == 2 && max(mz[, 2]) == 2) break
}
cat("seed", seed, "MZ codes 2:", sum(mz == 2), "DZ max", max(dz), "\n")
write.table(mz, paste0(ex, "twin_rare_mz.dat"), row.names = FALSE, col.names = FALSE)
write.table(dz, paste0(ex, "twin_rare_dz.dat"), row.names = FALSE, col.names = FALSE)
f2 <- function(u) {
  t1 <- u[1]; t2 <- u[1] + exp(u[2])
  m2ll(mz, t1, t2, tanh(u[3])) + m2ll(dz, t1, t2, tanh(u[4]))
}
starts2 <- list(c(0, log(1.5), atanh(0.5), atanh(0.5)), c(0.5, log(1), atanh(0.8), atanh(0.2)),
                c(-0.3, log(2.5), atanh(0.3), atanh(-0.2)))
o <- best_of(f2, starts2, "twins as written")
u <- o$par
cat("twins as written : -2 ln L", sprintf("%.6f", o$value), "t1", sprintf("%.6f", u[1]), "t2",
    sprintf("%.6f", u[1] + exp(u[2])), "rMZ", sprintf("%.6f", tanh(u[3])), "rDZ", sprintf("%.6f", tanh(u[4])), "\n")
