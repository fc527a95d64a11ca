# References of defvar_records_job_test.cpp: -2 ln L of records with a
# definition variable (age) and missing values, so that records of different
# lengths follow each other.  Writes the data files of tests/fit/defvar/ and
# prints the references.  R 4.2, mvtnorm.  Run from tests/fit/refs:
#   Rscript defvar_records_refs.R > defvar_records_refs.txt
suppressMessages(library(mvtnorm))
options(digits = 15)
dir <- file.path("..", "defvar")
wr <- function(d, name) {
  s <- apply(d, 1, function(r) paste(sapply(r, function(v) if (is.na(v)) "." else as.character(v)), collapse = " "))
  writeLines(s, file.path(dir, name))
}

## 1. Continuous: y1 y2 age, 14 records, a third missing y1 or y2; age 0, 1
## or 2.  Fixed model: means M + age B, covariance V.
set.seed(1132)
n <- 14
age <- sample(0:2, n, replace = TRUE)
Y <- round(cbind(0.3 + 0.5 * age, -0.2 + age) + matrix(rnorm(2 * n), n, 2), 3)
Y[c(2, 5, 9, 12), 2] <- NA
Y[c(7, 13), 1] <- NA
wr(cbind(Y, age), "cont.dat")
M <- c(0.3, -0.2); B <- c(0.5, 1.0); V <- matrix(c(1, 0.4, 0.4, 2), 2)
m2ll <- function(keep) {
  s <- 0
  for (i in which(keep)) {
    o <- !is.na(Y[i, ])
    s <- s - 2 * dmvnorm(Y[i, o], (M + age[i] * B)[o], V[o, o, drop = FALSE], log = TRUE)
  }
  s
}
cat(sprintf("continuous all %.10f\n", m2ll(rep(TRUE, n))))
# Select if y1 > -1: the records with y1 present and above -1.
cat(sprintf("continuous y1>-1 %.10f kept %d\n", m2ll(!is.na(Y[, 1]) & Y[, 1] > -1),
            sum(!is.na(Y[, 1]) & Y[, 1] > -1)))

## 2. Ordinal: two items of three categories, age shifts both thresholds
## (t - age / 2); correlation 0.4.  P of a record: box probability by mvtnorm
## (pnorm for one item present).
set.seed(2132)
n2 <- 16
a2 <- sample(0:2, n2, replace = TRUE)
T <- matrix(c(-0.5, 0.6, -0.2, 0.9), 2)   # column j: thresholds of item j
R <- matrix(c(1, 0.4, 0.4, 1), 2)
Z <- rmvnorm(n2, sigma = R)
C <- sapply(1:2, function(j) sapply(1:n2, function(i) findInterval(Z[i, j], T[, j] - a2[i] / 2)))
C[c(3, 8, 11), 2] <- NA
C[c(6, 14), 1] <- NA
wr(cbind(C, a2), "ord.dat")
box <- function(cat, age) {
  o <- which(!is.na(cat))
  lo <- hi <- numeric(length(o))
  for (k in seq_along(o)) {
    j <- o[k]; t <- c(-Inf, T[, j] - age / 2, Inf)
    lo[k] <- t[cat[j] + 1]; hi[k] <- t[cat[j] + 2]
  }
  if (length(o) == 1) return(pnorm(hi) - pnorm(lo))
  suppressWarnings(as.numeric(pmvnorm(lower = lo, upper = hi, corr = R, algorithm = Miwa(steps = 4096))))
}
om2ll <- function(keep) sum(sapply(which(keep), function(i) -2 * log(box(C[i, ], a2[i]))))
cat(sprintf("ordinal all %.10f\n", om2ll(rep(TRUE, n2))))
cat(sprintf("ordinal y1>0 %.10f kept %d\n", om2ll(!is.na(C[, 1]) & C[, 1] > 0), sum(!is.na(C[, 1]) & C[, 1] > 0)))

## 3. Maximum likelihood: 99 records y1 y2 x, x 0 or 1, 15% of the values
## missing (never both); means M + x B, free 2 x 2 covariance.
set.seed(99)
n3 <- 99
x <- rbinom(n3, 1, 0.5)
S <- matrix(c(1, 0.5, 0.5, 1.5), 2)
W <- round(cbind(1 + 0.8 * x, 2 - 0.5 * x) + rmvnorm(n3, sigma = S), 3)
miss <- matrix(runif(2 * n3) < 0.15, n3, 2)
miss[miss[, 1] & miss[, 2], 2] <- FALSE
W[miss] <- NA
wr(cbind(W, x), "ml.dat")
nll <- function(p) {
  L <- matrix(c(p[5], p[6], 0, p[7]), 2); Sg <- L %*% t(L)
  s <- 0
  for (i in 1:n3) {
    o <- !is.na(W[i, ])
    s <- s - 2 * dmvnorm(W[i, o], (p[1:2] + x[i] * p[3:4])[o], Sg[o, o, drop = FALSE], log = TRUE)
  }
  s
}
o <- optim(c(1, 2, 0.5, -0.5, 1, 0.3, 1), nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000))
o <- optim(o$par, nll, control = list(reltol = 1e-15, maxit = 20000))
o <- optim(o$par, nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000))
cat(sprintf("ml m2ll %.8f\n", o$value))
cat(sprintf("ml estimates M %.6f %.6f B %.6f %.6f\n", o$par[1], o$par[2], o$par[3], o$par[4]))
