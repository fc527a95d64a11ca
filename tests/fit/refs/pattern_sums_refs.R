# References of the FIML pattern sums at means far larger than the spread
# (tests/fit/vlfit_job_test.cpp, PatternSums*).  R 4.2 with Debian's
# r-cran-mvtnorm.  Run from the top of the tree:
#   Rscript tests/fit/refs/pattern_sums_refs.R
# (writes tests/fit/vlfit/bm1.dat and psum3.dat, prints pattern_sums_refs.txt).
suppressMessages(library(mvtnorm))
options(digits = 17)
dir <- "tests/fit/vlfit"

## 1. One variable, 4000 records at 1e12 +- 1 (two decimals), the mean fixed
## at 1e12: the variance and -2 ln L in closed form.
set.seed(5)
n <- 4000; M <- 1e12
y <- as.numeric(sprintf("%.2f", M + rnorm(n)))
writeLines(sprintf("%.2f", y), file.path(dir, "bm1.dat"))
v <- mean((y - M)^2)
cat("BM1 V", sprintf("%.15g", v), "F", sprintf("%.15g", n * (log(2 * pi) + log(v) + 1)), "\n")

## 2. Three variables of spread about 1 at means of 1e12, -2e12 and 5e11,
## 500 records with a quarter of the values missing (seven patterns), the
## model fixed: -2 ln L = -2 sum of each record's log-density of its present
## values, at the means c + offset for three offsets (y - mean is exact in
## doubles here, as each record's own term takes it).
set.seed(63)
n <- 500
cen <- c(1e12, -2e12, 5e11)
S <- matrix(c(1, .5, .3, .5, 2, .4, .3, .4, 1.5), 3)
Z <- matrix(rnorm(n * 3), n) %*% chol(S)
Y <- sapply(1:3, function(j) as.numeric(sprintf("%.2f", cen[j] + Z[, j])))
Y[matrix(runif(n * 3) < 0.25, n)] <- NA
Y <- Y[rowSums(!is.na(Y)) > 0, ]
s <- ifelse(is.na(Y), ".", sprintf("%.2f", Y))
writeLines(apply(matrix(s, nrow(Y)), 1, paste, collapse = " "), file.path(dir, "psum3.dat"))
m2ll <- function(mu) {
  f <- 0
  for (i in 1:nrow(Y)) {
    o <- !is.na(Y[i, ])
    f <- f + dmvnorm(Y[i, o] - mu[o], sigma = S[o, o, drop = FALSE], log = TRUE)
  }
  -2 * f
}
cat("PSUM3 records", nrow(Y), "patterns", nrow(unique(!is.na(Y))), "\n")
for (off in list(c(0, 0, 0), c(0.25, -0.5, 0.125), c(40, 30, -20)))
  cat("PSUM3 offset", off, "F", sprintf("%.15g", m2ll(cen + off)), "\n")
