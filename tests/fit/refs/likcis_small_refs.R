# References of tests/fit/likcis_job_test.cpp's limits in small units and of
# limits beside a mirror solution.  Run from tests/fit/likcis:
#   Rscript ../refs/likcis_small_refs.R > ../refs/likcis_small_refs.txt
# 1. Closed-form profile limits of raw-data ML (divisor N), the data times f:
#    uni_2007.dat, y ~ N(M, S), 90 per cent; reg_2012.dat, y = B + C x + e,
#    e ~ N(0, V), 99 per cent (y times f, x as it is).
# 2. A one-factor model of three measures (N = 50, ML wishart), the loading
#    A11's profile minimised by optim (BFGS) and nlminb from the optimum's
#    other parameters, its roots by uniroot on the estimate's side, at 10 per
#    cent; the covariance matrix times f scales the loading by sqrt(f).
options(digits = 15)
root <- function(g, lo, hi) uniroot(g, c(lo, hi), tol = 1e-15 * max(1e-300, abs(hi)), maxiter = 2000)$root
vr <- function(N, cr) { g <- function(r) N * (log(r) + 1 / r - 1) - cr; c(root(g, 1e-9, 1), root(g, 1, 1e6)) }
for (f in c(1, 1e-4, 1e3, 1e6)) {
  y <- scan("uni_2007.dat", quiet = TRUE) * f; N <- length(y); m <- mean(y); v <- mean((y - m)^2)
  cr <- qchisq(.90, 1); h <- sqrt(v * (exp(cr / N) - 1))
  cat(sprintf("uni f=%g M %.12g %.12g %.12g S %.12g %.12g %.12g\n", f, m, m - h, m + h, v, v * vr(N, cr)[1], v * vr(N, cr)[2]))
  d <- read.table("reg_2012.dat"); y <- d[, 1] * f; x <- d[, 2]; N <- length(y); X <- cbind(1, x)
  fl <- lm(y ~ x); rss <- sum(residuals(fl)^2); cr <- qchisq(.99, 1); b <- coef(fl); v <- rss / N
  hw <- sqrt(rss * (exp(cr / N) - 1) * diag(solve(crossprod(X))))
  cat(sprintf("reg f=%g B %.12g %.12g %.12g C %.12g %.12g %.12g V %.12g %.12g %.12g\n", f, b[1], b[1] - hw[1], b[1] + hw[1],
              b[2], b[2] - hw[2], b[2] + hw[2], v, v * vr(N, cr)[1], v * vr(N, cr)[2]))
}
S <- matrix(c(2, .8, .6, .8, 1.5, .5, .6, .5, 1), 3); N <- 50
Fml <- function(Sig) { ev <- eigen(Sig, symmetric = TRUE, only.values = TRUE)$values
  if (any(!is.finite(ev)) || any(ev <= 1e-12)) return(1e10)
  log(det(Sig)) + sum(diag(S %*% solve(Sig))) - log(det(S)) - 3 }
a0 <- sqrt(.8 * .6 / .5); b0 <- .8 / a0; c0 <- .6 / a0
start <- c(b0, c0, 2 - a0^2, 1.5 - b0^2, 1 - c0^2)
prof <- function(a) { f <- function(p) Fml(tcrossprod(c(a, p[1], p[2])) + diag(c(p[3], p[4], p[5])))
  o1 <- optim(start, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000))
  o2 <- nlminb(start, f, control = list(rel.tol = 1e-15, eval.max = 5000, iter.max = 5000))
  (N - 1) * min(o1$value, o2$objective) }
cr <- qchisq(.10, 1)
lo <- root(function(a) prof(a) - cr, 0.7, a0 - 1e-9); hi <- root(function(a) prof(a) - cr, a0 + 1e-9, 1.3)
cat(sprintf("mirror A11 estimate %.12g lower %.12g upper %.12g; rise at 0: %.4f, at -upper: %.6f\n", a0, lo, hi, prof(0), prof(-hi)))
