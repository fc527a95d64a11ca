# The data of the guide's growth example with individually varying times
# (examples/growth_times.qv) and its reference values (docs/guide.md,
# section 4.6; tests/docs/check_guide.sh holds Qv's report to the values the
# guide prints and these to the printed values).
#
# Run (from this folder): Rscript growth_times_ref.R > growth_times_ref.txt
# It writes two data files into ../../examples/ (fixed seed: the same files
# each run).  Tools: R 4.2 with r-cran-mvtnorm; no growth-model package.
#
# The model: person i measured at waves j = 1..4, at times t_ij of their own;
#   y_ij = b0_i + b1_i t_ij + e_ij,  (b0_i, b1_i) normal with means g and
#   covariance P, e_ij normal with variance e, independent.
# The likelihood of a person is the normal density of the waves present, with
# loadings (1, t_ij) of those waves only; a missed wave's time never enters.
suppressMessages(library(mvtnorm))
f8 <- function(x) formatC(x, digits = 8, format = "g")
say <- function(name, x) cat(sprintf("%-34s %s\n", name, f8(x)))
ex <- file.path("..", "..", "examples")

# ---- the data: N = 150, planned times 0 1 2 3, each person's own times
# within 0.25 of them; 50 people (a third) missed one wave: its outcome and
# its time are missing.
set.seed(4506)
n <- 150
planned <- 0:3
tt <- round(outer(rep(1, n), planned) + matrix(runif(n * 4, -0.25, 0.25), n, 4), 2)
tt[, 1] <- pmax(tt[, 1], 0)
P0 <- matrix(c(2, 0.3, 0.3, 0.4), 2)
b <- rmvnorm(n, c(10, 1.5), P0)
y <- round(b[, 1] + b[, 2] * tt + matrix(rnorm(n * 4, sd = sqrt(0.6)), n, 4), 3)
missed <- sample(n, 50)
wave <- sample(4, 50, replace = TRUE)
y[cbind(missed, wave)] <- NA
t_raw <- tt; t_raw[cbind(missed, wave)] <- NA
t_planned <- tt; t_planned[cbind(missed, wave)] <- planned[wave]

put <- function(y, t, file) {
  fy <- ifelse(is.na(y), ".", formatC(y, format = "f", digits = 3))
  ft <- ifelse(is.na(t), ".", formatC(t, format = "f", digits = 2))
  writeLines(apply(cbind(fy, ft), 1, paste, collapse = " "), file.path(ex, file))
}
put(y, t_raw, "growth_times.dat")
put(y, t_planned, "growth_times_planned.dat")

# ---- -2 ln L over the records, each with the waves it has.  theta: g0, g1,
# then P and e through a Cholesky factor with log diagonal (positive definite
# everywhere, for the search); nat: g0, g1, P11, P21, P22, e (Qv's parameters).
nat <- function(th) {
  C <- matrix(c(exp(th[3]), th[4], 0, exp(th[5])), 2)
  P <- C %*% t(C)
  c(th[1:2], P[1, 1], P[2, 1], P[2, 2], exp(th[6]))
}
m2ll_nat <- function(p, y, t) {
  P <- matrix(c(p[3], p[4], p[4], p[5]), 2)
  s <- 0
  for (i in seq_len(nrow(y))) {
    k <- !is.na(y[i, ])
    L <- cbind(1, t[i, k])
    S <- L %*% P %*% t(L) + diag(p[6], sum(k))
    v <- tryCatch(dmvnorm(y[i, k], drop(L %*% p[1:2]), S, log = TRUE), error = function(e) -Inf, warning = function(w) -Inf)
    s <- s + v
  }
  if (!is.finite(s)) return(1e10)
  -2 * s
}
fit <- function(label, y, t) {
  set.seed(7)
  starts <- rbind(c(10, 1.5, 0, 0, -1, 0), c(0, 0, 0, 0, 0, 0), c(5, 0, 1, 0.5, 0, 1),
                  cbind(runif(5, 5, 15), runif(5, -1, 3), runif(5, -1, 1), runif(5, -1, 1), runif(5, -2, 1), runif(5, -2, 1)))
  runs <- lapply(seq_len(nrow(starts)), function(s)
    nlminb(starts[s, ], function(th) m2ll_nat(nat(th), y, t), control = list(rel.tol = 1e-14, eval.max = 2000, iter.max = 1000)))
  obj <- sapply(runs, `[[`, "objective")
  best <- runs[[which.min(obj)]]
  est <- nat(best$par)
  # The same maximum in Qv's own units: optim (BFGS) on g, P, e directly,
  # from the best point and from a point off it.
  o1 <- optim(est, m2ll_nat, y = y, t = t, method = "BFGS", control = list(reltol = 1e-15, maxit = 2000, parscale = rep(0.1, 6)))
  o2 <- optim(c(9, 1, 1, 0, 0.2, 1), m2ll_nat, y = y, t = t, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000, parscale = rep(0.1, 6)))
  cat("==", label, "\n")
  say("records (people) fitted", nrow(y))
  say("outcome values present", sum(!is.na(y)))
  say("statistics: values + 36 + 8", sum(!is.na(y)) + sum(!is.na(t)) + 36 + 8)
  say("nlminb starts", nrow(starts))
  say("  within 1e-6 of the best", sum(obj - min(obj) < 1e-6))
  say("-2 ln L (nlminb, best)", best$objective)
  say("-2 ln L (optim BFGS, from it)", o1$value)
  say("-2 ln L (optim BFGS, off it)", o2$value)
  nm <- c("G 1 1 mean intercept", "G 2 1 mean slope", "P 1 1 var intercept", "P 2 1 cov", "P 2 2 var slope", "E residual variance")
  for (j in 1:6) cat(sprintf("%-34s %-14s %-14s %s\n", nm[j], f8(est[j]), f8(o1$par[j]), f8(o2$par[j])))
  invisible(est)
}
cat("columns of the estimates: nlminb (best of the starts), optim BFGS from it, optim BFGS from (9 1 1 0 .2 1)\n")
# Job 1 as Qv reads growth_times.dat: a record with a missing time is dropped.
keep <- rowSums(is.na(t_raw)) == 0
fit("job 1: records with every time (dropped: missed a wave)", y[keep, ], t_raw[keep, ])
# Job 2: growth_times_planned.dat, every record kept.
fit("job 2: every record, missed waves' times planned", y, t_planned)
# The number put for a missed wave's time changes nothing: the same
# likelihood at the same point with those times set to 0 and to 99.
p <- c(10, 1.5, 2, 0.3, 0.4, 0.6)
t0 <- t_raw; t0[is.na(t0)] <- 0
t99 <- t_raw; t99[is.na(t99)] <- 99
cat("== a missed wave's time does not enter the likelihood (at g = 10 1.5, P = 2 .3 .4, e = .6)\n")
say("-2 ln L, times planned", m2ll_nat(p, y, t_planned))
say("-2 ln L, times 0", m2ll_nat(p, y, t0))
say("-2 ln L, times 99", m2ll_nat(p, y, t99))
