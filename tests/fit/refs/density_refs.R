# References of the record likelihoods far in the tails
# (tests/fit/density_job_test.cpp).  R 4.2, base R only.  Run from the top
# of the tree: Rscript tests/fit/refs/density_refs.R  (writes the data files
# of tests/fit/density/ and prints the reference values, density_refs.txt).
options(digits = 17)
dir <- "tests/fit/density"
dir.create(dir, showWarnings = FALSE)
wr <- function(x, f) writeLines(sprintf("%.4f", x), file.path(dir, f))

## 1. One far case: 1999 standard normal values and one value of k (10, 20
## and 30 sd).  Closed form: mu = mean, s2 = mean((x - mu)^2),
## -2 ln L = n ln(2 pi s2) + n.  The same minimum by nlminb from several
## starts on (mu, ln s2).
set.seed(20261212)
z <- round(rnorm(1999), 4)
for (k in c(10, 20, 30)) {
  x <- c(z, k)
  n <- length(x)
  wr(x, sprintf("outlier%d.dat", k))
  mu <- mean(x); s2 <- mean((x - mu)^2)
  F <- n * log(2 * pi * s2) + n
  m2ll <- function(t) -2 * sum(dnorm(x, t[1], sqrt(exp(t[2])), log = TRUE))
  best <- Inf
  for (s in list(c(0, log(10)), c(1, 0), c(-2, log(50)), c(5, log(0.5)))) {
    r <- nlminb(s, m2ll)
    best <- min(best, r$objective)
  }
  cat("OUTLIER", k, "mu", mu, "s2", s2, "m2lnL", F, "nlminb", best, "\n")
  # At variance 10 and mean 0 (the start of the tests) the far case's
  # log-density; at the maximum.
  cat("OUTLIER", k, "lnf_start", dnorm(k, 0, sqrt(10), log = TRUE),
      "lnf_max", dnorm(k, mu, sqrt(s2), log = TRUE), "\n")
}

## 2. Two normal components, 120 cases from N(0, 1) and 180 from N(d, 1),
## d = 4, 12 and 25: the mixture p N(m1, v1) + (1 - p) N(m2, v2) by its
## likelihood written out (the log of the sum taken from the logs of its
## terms, so that no term underflows), minimised by optim (BFGS and
## Nelder-Mead, then BFGS again) and nlminb from several starts; the best
## is printed.  Where the components lie apart (d = 12, 25) it equals the
## closed form of the two groups fitted apart: p = 120/300, each mean and
## variance (divisor n) of its group.
set.seed(4711)
z1 <- round(rnorm(120), 4)
z2 <- round(rnorm(180), 4)
lse <- function(a, b) { m <- pmax(a, b); m + log(exp(a - m) + exp(b - m)) }
for (d in c(4, 12, 25)) {
  x <- c(z1, d + z2)
  wr(x, sprintf("mix%d.dat", d))
  m2ll <- function(t) {
    p <- plogis(t[1])
    -2 * sum(lse(log(p) + dnorm(x, t[2], exp(t[4] / 2), log = TRUE),
                 log(1 - p) + dnorm(x, t[3], exp(t[5] / 2), log = TRUE)))
  }
  starts <- list(c(0, -1, d + 1, log(4), log(4)), c(0.5, 0.5, d - 0.5, 0, 0),
                 c(-0.3, min(x), max(x), log(var(x)), log(var(x))),
                 c(0, quantile(x, 0.25), quantile(x, 0.75), 0, 0))
  best <- list(value = Inf)
  for (s in starts) {
    for (r in list(optim(s, m2ll, method = "BFGS", control = list(maxit = 1000, reltol = 1e-14)),
                   optim(optim(s, m2ll, control = list(maxit = 5000))$par, m2ll, method = "BFGS",
                         control = list(maxit = 1000, reltol = 1e-14)),
                   { q <- nlminb(s, m2ll, control = list(rel.tol = 1e-14)); list(par = q$par, value = q$objective) }))
      if (is.finite(r$value) && r$value < best$value) best <- r
  }
  t <- best$par
  cat("MIX", d, "m2lnL", best$value, "p", plogis(t[1]), "m1", t[2], "m2", t[3], "v1", exp(t[4]),
      "v2", exp(t[5]), "\n")
  x1 <- x[1:120]; x2 <- x[121:300]
  v1 <- mean((x1 - mean(x1))^2); v2 <- mean((x2 - mean(x2))^2)
  apart <- -2 * (120 * log(0.4) + 180 * log(0.6)) + 120 * (log(2 * pi * v1) + 1) + 180 * (log(2 * pi * v2) + 1)
  cat("MIX", d, "apart m2lnL", apart, "m1", mean(x1), "m2", mean(x2), "v1", v1, "v2", v2, "\n")
  # The smallest mixture density of a case at that optimum, and the
  # smallest density of a case under the component it is far from.
  p <- plogis(t[1])
  f1 <- dnorm(x, t[2], exp(t[4] / 2), log = TRUE); f2 <- dnorm(x, t[3], exp(t[5] / 2), log = TRUE)
  cat("MIX", d, "min ln mixture density", min(lse(log(p) + f1, log(1 - p) + f2)),
      "min ln component density", min(pmin(f1, f2)), "\n")
}

## 3. Three-class mixture regression: y = a_k + b_k x + e_k, e_k ~ N(0, v_k),
## x a definition variable, 100 cases per class, intercepts 0, 15 and 30
## (each case lies about 15 sd or more from the other classes' lines).
## Weights q_k / sum(q), q_1 = 1.  The likelihood written out in R (log of
## the sum from the logs of its terms) minimised by nlminb from several
## starts; it equals the closed form of the three regressions fitted apart
## (weights 1/3, each variance RSS/n_k).
set.seed(99)
xr <- round(rnorm(300), 4)
cls <- rep(1:3, each = 100)
a <- c(0, 15, 30); b <- c(1, -1, 0.5)
yr <- round(a[cls] + b[cls] * xr + rnorm(300), 4)
writeLines(sprintf("%.4f %.4f", yr, xr), file.path(dir, "mixreg3.dat"))
lse3 <- function(A) { m <- apply(A, 1, max); m + log(rowSums(exp(A - m))) }
m2ll3 <- function(t) {
  q <- c(1, exp(t[10:11])); w <- q / sum(q)
  A <- sapply(1:3, function(k) log(w[k]) + dnorm(yr, t[k] + t[3 + k] * xr, exp(t[6 + k] / 2), log = TRUE))
  -2 * sum(lse3(A))
}
best <- list(objective = Inf)
for (s in list(c(1, 14, 29, 0, 0, 0, 0, 0, 0, 0, 0), c(-1, 16, 31, 1, -1, 1, 1, 1, 1, 0.5, -0.5),
               c(0, 15, 30, 1, -1, 0.5, 0, 0, 0, 0, 0), c(2, 12, 27, 0.5, 0.5, 0.5, log(4), log(4), log(4), 0, 0))) {
  r <- nlminb(s, m2ll3, control = list(rel.tol = 1e-14, iter.max = 1000, eval.max = 2000))
  if (r$objective < best$objective) best <- r
}
t <- best$par
cat("MIXREG3 m2lnL", best$objective, "q", exp(t[10:11]), "\n")
cat("MIXREG3 a", t[1:3], "b", t[4:6], "v", exp(t[7:9]), "\n")
apart <- -2 * 300 * log(1 / 3)
for (k in 1:3) {
  f <- lm(yr[cls == k] ~ xr[cls == k]); v <- mean(residuals(f)^2)
  apart <- apart + 100 * (log(2 * pi * v) + 1)
  cat("MIXREG3 apart class", k, "a", coef(f)[1], "b", coef(f)[2], "v", v, "\n")
}
cat("MIXREG3 apart m2lnL", apart, "\n")
A <- sapply(1:3, function(k) dnorm(yr, t[k] + t[3 + k] * xr, exp(t[6 + k] / 2), log = TRUE))
cat("MIXREG3 smallest ln density of a case under a class it is far from", min(A), "\n")
