# References for the interval limits on a one-factor FIML model whose profile
# flattens (likcis_job_test.cpp): three variables with values missing, the
# factor's variance 1, loadings, residual variances (no bounds) and means
# free; intervals at 95 per cent on the first loading L11.
# The data files tests/fit/likcis/fiml_flat_{a,b,c}.dat were drawn here (seeds
# 12, 9 and 4, rounded to three decimals, "." for a missing value).
# The profile P(b) is -2 ln L with L11 fixed at b and every other parameter
# re-estimated: by lavaan (missing = "ml"), and as a check by our own
# likelihood minimised with nlminb and BFGS from four starts.  Each limit
# solves P(b) - P(b_hat) = qchisq(.95, 1) by uniroot; where P stays below it
# (data c, upper side) there is no limit.
# Run: Rscript likcis_fiml_refs.R > likcis_fiml_refs.txt   (R 4.2, lavaan 0.6.x)
suppressMessages(library(lavaan))
here <- dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE)))
datadir <- file.path(here, "..", "likcis")
draw <- function(seed) {
  set.seed(seed)
  n <- 135
  f <- rnorm(n)
  x1 <- 0.9 * f + rnorm(n, sd = 0.5)
  x2 <- 0.45 * f + rnorm(n, sd = 0.9)
  x3 <- 0.4 * f + rnorm(n, sd = 0.9)
  d <- data.frame(x1, x2, x3)
  for (j in 1:3) d[sample(n, 15), j] <- NA
  round(d[rowSums(!is.na(d)) > 0, ], 3)
}
files <- c(a = 12, b = 9, c = 4)
for (k in names(files)) {
  d <- draw(files[[k]])
  out <- unname(apply(d, 1, function(r) paste(ifelse(is.na(r), ".", sprintf("%.3f", r)), collapse = " ")))
  path <- file.path(datadir, sprintf("fiml_flat_%s.dat", k))
  if (!file.exists(path)) writeLines(out, path)
  stopifnot(identical(readLines(path), out))
}
rd <- function(k) {
  d <- read.table(file.path(datadir, sprintf("fiml_flat_%s.dat", k)), na.strings = ".")
  names(d) <- c("x1", "x2", "x3")
  d
}
m2ll <- function(d, b = NULL) {
  m <- if (is.null(b)) "f =~ x1 + x2 + x3" else sprintf("f =~ %.15g*x1 + x2 + x3", b)
  f <- suppressWarnings(sem(m, data = d, std.lv = TRUE, missing = "ml"))
  stopifnot(lavInspect(f, "converged"))
  -2 * unname(fitMeasures(f, "logl"))
}
# Our own -2 ln L with L11 = b, minimised over the other eight parameters.
own <- function(d, b) {
  X <- as.matrix(d)
  pats <- unique(!is.na(X))
  nll <- function(p) {
    L <- c(b, p[1:2]); S <- tcrossprod(L) + diag(p[3:5]); mu <- p[6:8]
    tot <- 0
    for (i in seq_len(nrow(pats))) {
      o <- pats[i, ]
      rows <- which(apply(!is.na(X), 1, function(r) all(r == o)))
      Si <- S[o, o, drop = FALSE]
      ch <- tryCatch(chol(Si), error = function(e) NULL)
      if (is.null(ch)) return(1e10)
      R <- sweep(X[rows, o, drop = FALSE], 2, mu[o])
      Z <- backsolve(ch, t(R), transpose = TRUE)
      tot <- tot + length(rows) * (sum(o) * log(2 * pi) + 2 * sum(log(diag(ch)))) + sum(Z^2)
    }
    tot
  }
  best <- Inf
  for (s in 1:4) {
    set.seed(s)
    p0 <- c(runif(2, 0.1, 0.8), runif(3, 0.3, 1), colMeans(X, na.rm = TRUE))
    o <- nlminb(p0, nll)
    o <- optim(o$par, nll, method = "BFGS", control = list(reltol = 1e-14, maxit = 2000))
    best <- min(best, o$value)
  }
  best
}
crit <- qchisq(0.95, 1)
for (k in names(files)) {
  d <- rd(k)
  m0 <- m2ll(d)
  full <- suppressWarnings(sem("f =~ x1 + x2 + x3", data = d, std.lv = TRUE, missing = "ml"))
  est <- unname(coef(full)[1])
  g <- function(b) m2ll(d, b) - m0 - crit
  lo <- uniroot(g, c(0.3, est), tol = 1e-10)$root
  cat(sprintf("data %s: N = %d, -2lnL %.6f, L11 %.8f, lower %.8f\n", k, nrow(d), m0, est, lo))
  cat(sprintf("  own likelihood: -2lnL at L11 %.6f, rise at the lower limit %.6f\n",
              own(d, est), own(d, lo) - m0))
  for (b in c(2, 3, 5, 10, 30)) cat(sprintf("  rise at %g: lavaan %.6f own %.6f\n", b, g(b) + crit, own(d, b) - m0))
  if (g(30) > 0) {
    hi <- uniroot(g, c(est, 30), tol = 1e-10)$root
    cat(sprintf("  upper %.8f, own likelihood's rise there %.6f\n", hi, own(d, hi) - m0))
  } else {
    cat(sprintf("  upper: none, the profile stays below the criterion (own likelihood: rise %.6f at 100)\n",
                own(d, 100) - m0))
  }
}
