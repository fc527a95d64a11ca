# References of the identification check (fit/ident_job_test.cpp): the
# eigenvalues of the Hessian of -2 ln L (or of the ML discrepancy), taken by
# central differences written here (no package), at the optimum that optim
# reaches, and the ratio smallest / largest eigenvalue of that Hessian scaled
# to a unit diagonal (D^-1/2 H D^-1/2), which does not depend on the units of
# the parameters; the raw ratio, which does, beside it.  Data: examples/
# ace_mz.dat, ace_dz.dat (twin pairs), hs9.cov (N = 301), times 10^p.
args <- commandArgs(TRUE); ex <- if (length(args)) args[1] else "../../../examples"
rd <- function(f) as.matrix(read.table(file.path(ex, f), skip = 1))
mz <- rd("ace_mz.dat"); dz <- rd("ace_dz.dat")
S9 <- { v <- scan(file.path(ex, "hs9.cov"), what = "", quiet = TRUE); v <- as.numeric(v[v != "*"])
        S <- matrix(0, 9, 9); S[upper.tri(S, diag = TRUE)] <- v; S + t(S) - diag(diag(S)) }
m2ll <- function(Y, S, mu) { n <- nrow(Y); D <- sweep(Y, 2, mu)
  n * (2 * log(2 * pi) + log(det(S))) + sum((D %*% solve(S)) * D) }
ace <- function(k, dzalso) function(p) {
  A <- p[1]^2; C <- p[2]^2; E <- p[3]^2
  f <- m2ll(mz * k, matrix(c(A + C + E, A + C, A + C, A + C + E), 2), rep(p[4], 2))
  if (dzalso) f <- f + m2ll(dz * k, matrix(c(A + C + E, A / 2 + C, A / 2 + C, A + C + E), 2), rep(p[4], 2))
  f }
lpat <- cbind(c(1,1,1,0,0,0,0,0,0), c(0,0,0,1,1,1,0,0,0), c(0,0,0,0,0,0,1,1,1))
cfa <- function(k, scale) function(p) {
  L <- matrix(0, 9, 3); L[lpat == 1] <- p[1:9]
  P <- diag(3)
  if (scale) { P[2,1] <- P[1,2] <- p[10]; P[3,1] <- P[1,3] <- p[11]; P[3,2] <- P[2,3] <- p[12]; e <- p[13:21] }
  else { P[cbind(c(1,2,3,2,3,3), c(1,2,3,1,1,2))] <- p[10:15]; P[upper.tri(P)] <- t(P)[upper.tri(P)]; e <- p[16:24] }
  Sig <- L %*% P %*% t(L) + diag(e); S <- S9 * k^2
  if (any(e <= 0) || any(eigen(Sig, symmetric = TRUE, only.values = TRUE)$values <= 0)) return(1e10)
  v <- tryCatch(300 * (log(det(Sig)) + sum(diag(solve(Sig, S))) - log(det(S)) - 9), error = function(z) 1e10)
  if (!is.finite(v)) 1e10 else v }
hess <- function(f, p) { n <- length(p); H <- matrix(0, n, n); h <- 1e-4 * pmax(abs(p), 1e-300)
  for (i in 1:n) for (j in 1:n) { ei <- ej <- rep(0, n); ei[i] <- h[i]; ej[j] <- h[j]
    H[i, j] <- (f(p + ei + ej) - f(p + ei - ej) - f(p - ei + ej) + f(p - ei - ej)) / (4 * h[i] * h[j]) }
  (H + t(H)) / 2 }
fitit <- function(f, p0) { o <- p0
  for (r in 1:4) o <- optim(o, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-15, parscale = abs(p0)))$par
  o }
ratios <- function(H) { d <- diag(H); ev <- eigen(H, symmetric = TRUE)$values
  sc <- if (all(d > 0)) eigen(H / sqrt(outer(d, d)), symmetric = TRUE)$values else NA
  c(raw = min(ev) / max(ev), scaled = min(sc) / max(sc)) }
for (p in c(-4, 0, 3, 6)) { k <- 10^p
  cases <- list(
    mzonly = list(ace(k, FALSE), c(0.6, 0.4, 0.5, 0.01) * k),
    ace = list(ace(k, TRUE), c(0.6, 0.4, 0.5, 0.01) * k),
    cfa = list(cfa(k, TRUE), c(c(0.9, 0.5, 0.66, 1, 1.1, 0.9, 0.6, 0.7, 0.67) * k, 0.46, 0.47, 0.28, c(0.55, 1.13, 0.84, 0.37, 0.45, 0.36, 0.8, 0.49, 0.57) * k^2)),
    cfanoscale = list(cfa(k, FALSE), c(c(0.9, 0.5, 0.66, 1, 1.1, 0.9, 0.6, 0.7, 0.67) * k, 1, 1, 1, 0.46, 0.47, 0.28, c(0.55, 1.13, 0.84, 0.37, 0.45, 0.36, 0.8, 0.49, 0.57) * k^2)))
  for (nm in names(cases)) { f <- cases[[nm]][[1]]; o <- fitit(f, cases[[nm]][[2]])
    r <- ratios(hess(f, o))
    cat(sprintf("%-10s 1e%-3d value %.6f  raw ratio %.3g  scaled ratio %.3g\n", nm, p, f(o), r[1], r[2])) } }
