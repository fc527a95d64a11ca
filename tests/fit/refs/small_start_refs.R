# Reference of the small-units start-value cases (fit/small_start_job_test.cpp):
# one factor for four concentrations in mol/L (small_start/conc.dat, 300
# records, values about 1e-4), maximum likelihood with free means.  lavaan on
# the data times 1e5 (values of a few units); -2 ln L in mol/L is the scaled
# one less 2 N p ln(1e5).  Beside it, optim on the likelihood in mol/L from
# three starts (loadings and log residual variances in units of 1e-5 and
# 1e-10), with the means at their closed form, the sample means.
suppressMessages(library(lavaan))
Y <- as.matrix(read.table("../small_start/conc.dat")); N <- nrow(Y); p <- 4; k <- 1e5
colnames(Y) <- paste0("c", 1:4)
fit <- cfa('f =~ NA*c1 + c2 + c3 + c4
            f ~~ 1*f', data = as.data.frame(Y * k), meanstructure = TRUE, estimator = "ML")
m2 <- -2 * as.numeric(logLik(fit))
cat(sprintf("lavaan, data x 1e5: -2lnL %.6f\n", m2))
cat(sprintf("lavaan, mol/L:      -2lnL %.6f\n", m2 - 2 * N * p * log(k)))
pe <- parameterEstimates(fit)
cat("loadings (mol/L)", sprintf("%.6e", abs(pe$est[pe$op == "=~"]) / k), "\n")
cat("residual variances (mol/L^2)", sprintf("%.6e", pe$est[pe$op == "~~" & pe$lhs == pe$rhs & pe$lhs != "f"] / k^2), "\n")
S <- cov(Y) * (N - 1) / N
nll <- function(th) { L <- th[1:4] * 1e-5; E <- exp(th[5:8]) * 1e-10
  Sig <- L %*% t(L) + diag(E)
  tryCatch(N * (p * log(2 * pi) + as.numeric(determinant(Sig)$modulus) + sum(diag(solve(Sig, S)))), error = function(e) 1e10) }
best <- Inf
for (s in list(c(2, 2, 3, 2, 1, 1, 1, 1), c(1, 1, 1, 1, 2, 2, 2, 2), c(3, 1, 2, 3, 0, 1, 0, 1))) {
  o <- optim(s, nll, method = "BFGS", control = list(maxit = 2000, reltol = 1e-15))
  o <- optim(o$par, nll, method = "Nelder-Mead", control = list(maxit = 5000, reltol = 1e-15))
  o <- optim(o$par, nll, method = "BFGS", control = list(maxit = 2000, reltol = 1e-15))
  best <- min(best, o$value) }
cat(sprintf("optim, mol/L (best of three starts): -2lnL %.6f\n", best))
