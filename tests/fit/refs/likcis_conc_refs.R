# References of tests/fit/likcis_job_test.cpp's one-factor model in mol/L
# (tests/fit/likcis/conc.dat, 300 records of four concentrations about 1e-4):
# the 95 per cent profile-likelihood limits of the loading L11 and the
# residual variance E11.  The data are taken times 1e5 (the limits scale as
# 1e-5 and 1e-10 back); the means are free and saturated, so the profile is
# N (ln det Sigma + tr(S Sigma^-1)) minimised over the other loadings and
# residual variances by nlminb and optim (BFGS) from the optimum, the lower
# kept; roots by uniroot.  Run from tests/fit/likcis:
#   Rscript ../refs/likcis_conc_refs.R > ../refs/likcis_conc_refs.txt
options(digits = 15)
k <- 1e5
Y <- as.matrix(read.table("conc.dat")) * k; N <- nrow(Y)
S <- cov(Y) * (N - 1) / N
Fn <- function(L, E) { Sig <- tcrossprod(L) + diag(E); ch <- tryCatch(chol(Sig), error = function(e) NULL)
  if (is.null(ch) || any(E <= 0)) return(1e10)
  N * (2 * sum(log(diag(ch))) + sum(diag(S %*% chol2inv(ch)))) }
full <- function(p) Fn(p[1:4], p[5:8])
st <- c(sqrt(diag(S)) * 0.7, diag(S) * 0.5)
o <- nlminb(st, full, lower = c(rep(-Inf, 4), rep(1e-8, 4)), control = list(rel.tol = 1e-15, eval.max = 1e4, iter.max = 1e4))
o2 <- optim(o$par, full, method = "BFGS", control = list(reltol = 1e-16, maxit = 1e4))
th <- if (o2$value < o$objective) o2$par else o$par; F0 <- min(o2$value, o$objective)
prof <- function(j, v) {
  g <- function(q) { p <- append(q, v, after = j - 1); full(p) }
  q0 <- th[-j]
  a <- nlminb(q0, g, control = list(rel.tol = 1e-15, eval.max = 1e4, iter.max = 1e4))
  b <- optim(a$par, g, method = "BFGS", control = list(reltol = 1e-16, maxit = 1e4))
  min(a$objective, b$value) - F0 }
cr <- qchisq(.95, 1)
root <- function(j, lo, hi) uniroot(function(v) prof(j, v) - cr, c(lo, hi), tol = 1e-12 * abs(hi))$root
cat(sprintf("-2lnL rise profile; estimates L11 %.12g E11 %.12g (data times 1e5)\n", th[1], th[5]))
cat(sprintf("L11 %.12g %.12g %.12g\n", th[1] / k, root(1, th[1] * 0.7, th[1]) / k, root(1, th[1], th[1] * 1.3) / k))
cat(sprintf("E11 %.12g %.12g %.12g\n", th[5] / k^2, root(5, th[5] * 0.5, th[5]) / k^2, root(5, th[5], th[5] * 1.6) / k^2))
