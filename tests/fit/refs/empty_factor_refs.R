# Reference of the one-factor fit with an empty category in
# tests/fit/threshold_order_job_test.cpp: three ordinal items, 250 records
# drawn with mvtnorm from a fixed seed (written to empty_factor.dat, which
# the test holds as its records); items 1 and 2 have three categories, item 3
# the codes 0 to 3 of which nobody uses 1.  The supremum of the likelihood
# with its four thresholds free is where the two around the empty category
# meet, and there it equals the maximum of the same records with item 3
# recoded 0 to 2 (codes 2 and 3 written as 1 and 2): the reference is that
# maximum, found by nlminb from three starts on box probabilities of
# mvtnorm's Miwa algorithm (deterministic, 4096 steps), checked with the
# Genz-Bretz rule at abseps 1e-10.
#   Model, as the test states it: covariance L L' + I (L 3 x 1), thresholds
#   on the raw scale, standardised by sqrt(1 + l_j^2).
# R 4.2, mvtnorm (r-cran-mvtnorm).  Run: Rscript empty_factor_refs.R
suppressMessages(library(mvtnorm))
options(digits = 15)
set.seed(314)
l <- c(0.6, 0.7, 0.8)
S <- l %*% t(l); diag(S) <- 1
z <- rmvnorm(250, sigma = S)
d <- cbind(findInterval(z[, 1], c(-0.4, 0.8)), findInterval(z[, 2], c(-0.6, 0.5)), findInterval(z[, 3], c(-0.7, 0.6)))
g <- d; g[, 3] <- ifelse(d[, 3] == 0, 0, d[, 3] + 1)
write.table(g, "empty_factor.dat", row.names = FALSE, col.names = FALSE)
cat("item 3 counts (codes 0..3):", tabulate(g[, 3] + 1, 4), "\n")
key <- apply(d, 1, paste, collapse = " ")
tab <- table(key)
pat <- do.call(rbind, lapply(strsplit(names(tab), " "), as.numeric))
cnt <- as.vector(tab)
cat("patterns", nrow(pat), "\n")
for (k in seq_along(cnt)) cat("pattern", pat[k, ], "count", cnt[k], "\n")
m2ll <- function(x, alg) {
  l <- x[1:3]
  R <- cov2cor(l %*% t(l) + diag(3))
  sd <- sqrt(1 + l^2)
  th <- matrix(x[4:9], 2, 3)
  th <- sweep(th, 2, sd, "/")
  if (any(th[1, ] >= th[2, ])) return(1e10)
  cut <- rbind(-Inf, th, Inf)
  s <- 0
  for (k in seq_along(cnt)) {
    lo <- cut[cbind(pat[k, ] + 1, 1:3)]
    hi <- cut[cbind(pat[k, ] + 2, 1:3)]
    p <- as.numeric(pmvnorm(lower = lo, upper = hi, corr = R, algorithm = alg))
    s <- s - 2 * cnt[k] * log(p)
  }
  s
}
f <- function(x) m2ll(x, Miwa(steps = 4096))
starts <- list(c(0.8, 0.8, 0.8, -0.5, 0.8, -0.5, 0.8, -0.5, 0.8), c(0.3, 0.3, 0.3, -0.2, 0.2, -0.2, 0.2, -0.2, 0.2),
               c(1.5, 1.5, 1.5, -1, 1, -1, 1, -1, 1))
best <- NULL
for (s in starts) {
  o <- nlminb(s, f, control = list(eval.max = 3000, iter.max = 1000, rel.tol = 1e-12))
  cat("start", s[1], ": -2 ln L", sprintf("%.6f", o$objective), "conv", o$convergence, "\n")
  if (is.null(best) || o$objective < best$objective) best <- o
}
cat("estimates L", sprintf("%.6f", best$par[1:3]), "\n")
cat("estimates T (recoded)", sprintf("%.6f", best$par[4:9]), "\n")
set.seed(1)
cat("m2ll miwa4096", sprintf("%.6f", best$objective), "\n")
cat("m2ll genzbretz1e-10", sprintf("%.6f", m2ll(best$par, GenzBretz(maxpts = 1e7, abseps = 1e-10, releps = 0))), "\n")
