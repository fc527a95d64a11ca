# References for fits whose search passes through points where the fit
# function has no value: an ordinal growth model (one item of three
# categories at three waves, 400 records) whose intercept variance starts at
# 6 steps to trial points where a model variance is not positive.  The
# optimum is that of the model's likelihood, computed here with mvtnorm
# (Miwa's algorithm at 1024 steps, within 1e-13 of 4096 steps in three
# dimensions) and minimised
# by optim from several starts; the likelihood-based 95% interval on the
# intercept variance is found on the profile (-2 ln L minimised with that
# variance held) where it rises 3.841459 above the optimum.
#
# Run: Rscript novalue_refs.R > novalue_refs.txt   (R 4.2, mvtnorm 1.1)
suppressMessages(library(mvtnorm))
options(warn = -1)  # Miwa notes that it stands +-1000 for an infinite limit
counts <- c("0 0 0" = 54, "0 0 1" = 31, "0 0 2" = 19, "0 1 0" = 20, "0 1 1" = 18, "0 1 2" = 26,
            "0 2 0" = 4, "0 2 1" = 12, "0 2 2" = 25, "1 0 0" = 8, "1 0 1" = 11, "1 0 2" = 13,
            "1 1 0" = 13, "1 1 1" = 10, "1 1 2" = 17, "1 2 0" = 4, "1 2 1" = 11, "1 2 2" = 20,
            "2 0 0" = 2, "2 0 1" = 9, "2 0 2" = 8, "2 1 0" = 3, "2 1 1" = 8, "2 1 2" = 9,
            "2 2 0" = 1, "2 2 1" = 10, "2 2 2" = 34)
pats <- t(sapply(strsplit(names(counts), " "), as.integer))
L <- cbind(1, 0:2)
# theta: P11, P21, P22 (intercept and slope covariance), tau1, tau2, slope mean.
m2ll <- function(th) {
  P <- matrix(c(th[1], th[2], th[2], th[3]), 2)
  S <- L %*% P %*% t(L) + diag(3)
  if (any(eigen(S, symmetric = TRUE, only.values = TRUE)$values <= 0) || th[5] < th[4]) return(1e10)
  m <- th[6] * (0:2)
  tau <- c(-Inf, th[4], th[5], Inf)
  tot <- 0
  for (r in seq_len(nrow(pats))) {
    lo <- tau[pats[r, ] + 1]; up <- tau[pats[r, ] + 2]
    p <- pmvnorm(lower = lo, upper = up, mean = m, sigma = S, algorithm = Miwa(steps = 1024))[1]
    tot <- tot - 2 * counts[r] * log(p)
  }
  unname(tot)
}
starts <- list(c(1, 0, 1, 0, 1, 0), c(6, 0, 1, 0, 1, 0), c(0.5, 0.1, 0.5, -0.5, 0.5, 0.5),
               c(2, -0.3, 0.2, 0.2, 1.5, 0.2))
fits <- lapply(starts, function(s) {
  o <- optim(s, m2ll, method = "Nelder-Mead", control = list(maxit = 3000, reltol = 1e-10))
  o <- optim(o$par, m2ll, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
  optim(o$par, m2ll, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000, ndeps = rep(1e-4, 6)))
})
for (f in fits) cat(sprintf("start fit: -2 ln L %.6f  par %s\n", f$value, paste(sprintf("%.5f", f$par), collapse = " ")))
best <- fits[[which.min(sapply(fits, `[[`, "value"))]]
cat(sprintf("%-40s %.6f\n", "growth -2 ln L", best$value))
nm <- c("P11", "P21", "P22", "tau1", "tau2", "slope mean")
for (k in 1:6) cat(sprintf("%-40s %.6f\n", paste("growth", nm[k]), best$par[k]))
# The profile of P11 and its 95% interval.
warm <- best$par[-1]
prof <- function(v) {
  f <- function(q) m2ll(c(v, q))
  o <- optim(warm, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
  warm <<- o$par
  o$value
}
target <- best$value + qchisq(0.95, 1)
lo <- uniroot(function(v) prof(v) - target, c(0.2, best$par[1]), tol = 1e-7)$root
warm <- best$par[-1]
hi <- uniroot(function(v) prof(v) - target, c(best$par[1], 2.5), tol = 1e-7)$root
cat(sprintf("%-40s %.6f\n", "growth P11 95% lower", lo))
cat(sprintf("%-40s %.6f\n", "growth P11 95% upper", hi))
