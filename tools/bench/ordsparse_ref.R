# Reference of the sparse ordinal benchmark (ordsparse.qv): one factor with
# one loading l for forty binary items, thresholds t_j, fitted to the 600
# records of two items each that ordsparse_data.awk writes, by maximum
# likelihood.  A record of items a and b is the bivariate normal box of its
# two categories with correlation l^2 / (1 + l^2) and standardised
# thresholds t_j / sqrt(1 + l^2), as ordsparse.qv states the model
# (covariance U L L' U' + I, U a unit column).  Box probabilities: mvtnorm's
# TVPACK (absolute error 1e-14) for the orthant below both limits, by
# inclusion and exclusion.  Maximisation: nlminb from l = 0.6, t_j = 0.1,
# then again from its result; each stage prints its -2 ln L.
# R 4.2, mvtnorm (r-cran-mvtnorm).  Run:
#   awk -v n=600 -v p=40 -f ordsparse_data.awk > ordsparse.dat; Rscript ordsparse_ref.R ordsparse.dat
suppressMessages(library(mvtnorm))
options(digits = 15)
args <- commandArgs(trailingOnly = TRUE)
d <- as.matrix(read.table(if (length(args)) args[1] else "ordsparse.dat", na.strings = "."))
p <- ncol(d)
rec <- t(apply(d, 1, function(r) {
  w <- which(!is.na(r))
  c(w, r[w])
}))
key <- apply(rec, 1, paste, collapse = " ")
tab <- table(key)
pat <- do.call(rbind, lapply(strsplit(names(tab), " "), as.numeric))
cnt <- as.vector(tab)
cat("records", nrow(d), "patterns", nrow(pat), "\n")
below <- function(h, k, r) {
  if (h == -Inf || k == -Inf) return(0)
  if (h == Inf) return(pnorm(k))
  if (k == Inf) return(pnorm(h))
  as.numeric(pmvnorm(upper = c(h, k), corr = matrix(c(1, r, r, 1), 2), algorithm = TVPACK(abseps = 1e-14)))
}
m2ll <- function(x) {
  l <- x[1]
  s <- sqrt(1 + l^2)
  r <- l^2 / (1 + l^2)
  t <- x[-1] / s
  f <- 0
  for (k in seq_along(cnt)) {
    a <- pat[k, 1]; b <- pat[k, 2]
    lo <- c(if (pat[k, 3] == 0) -Inf else t[a], if (pat[k, 4] == 0) -Inf else t[b])
    hi <- c(if (pat[k, 3] == 0) t[a] else Inf, if (pat[k, 4] == 0) t[b] else Inf)
    pr <- below(hi[1], hi[2], r) - below(lo[1], hi[2], r) - below(hi[1], lo[2], r) + below(lo[1], lo[2], r)
    f <- f - 2 * cnt[k] * log(pr)
  }
  f
}
x <- c(0.6, rep(0.1, p))
for (stage in 1:2) {
  fit <- nlminb(x, m2ll, control = list(eval.max = 5000, iter.max = 2000, rel.tol = 1e-14))
  x <- fit$par
  cat("stage", stage, "m2ll", sprintf("%.10f", fit$objective), "convergence", fit$convergence, "\n")
}
cat("estimates L", sprintf("%.10f", x[1]), "\n")
cat("estimates T", sprintf("%.6f", x[-1]), "\n")
cat("m2ll", sprintf("%.10f", m2ll(x)), "\n")
