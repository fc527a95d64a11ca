# References of tests/fit/newton_job_test.cpp (run from tests/fit/newton):
#   Rscript ../refs/newton_refs.R > ../refs/newton_refs.txt
# c1_default.qv: one factor for 4 variables (ML, N = 233), constraint F1*F2 = F3^2, every parameter
# from its default start.  The ML chi-squared minimised with F2 = F3^2/F1 substituted, nlminb and BFGS
# from 20 starts.
S <- matrix(0, 4, 4); v <- c(177.535434, 91.3366205, 298.910097, 58.8154695, 129.560222, 178.690062,
                             34.6605008, 68.6802208, 65.1294192, 107.801460)
S[upper.tri(S, diag = TRUE)] <- v; S <- S + t(S) - diag(diag(S)); N <- 233; p <- 4
ml <- function(Sig) { R <- tryCatch(chol(Sig), error = function(e) NULL); if (is.null(R)) return(1e10)
  (N - 1) * (2 * sum(log(diag(R))) - determinant(S)$modulus + sum(diag(solve(Sig, S))) - p) }
chi <- function(t) { if (abs(t[1]) < 1e-12) return(1e10); F <- c(t[1], t[2]^2 / t[1], t[2], t[3]); ml(tcrossprod(F) + diag(t[4:7]^2)) }
set.seed(1); best <- Inf
for (i in 1:20) { s <- c(runif(3, 2, 12), sqrt(runif(4, 20, 150)))
  for (r in list(nlminb(s, chi), optim(s, chi, method = "BFGS", control = list(maxit = 5000))))
    best <- min(best, if (is.null(r$objective)) r$value else r$objective) }
cat("c1_default least chi-squared", format(best, digits = 10), "\n")

# tg_k6.qv: two groups, one factor on 4 variables, covariance matrices in units of 1e6, loadings
# shared, group 2's factor variance free.  nlminb from 10 starts on the matrices divided by their
# mean variance (chi-squared is invariant under this rescaling).
L <- readLines("tg_k6.qv"); cm <- grep("CMatrix", L)
Nt <- as.numeric(sub(".*NObservations=", "", grep("NObservations", L, value = TRUE)))
rd <- function(i) { S <- matrix(0, p, p); for (r in 1:p) { v <- as.numeric(strsplit(trimws(L[i + r]), " +")[[1]]); S[r, 1:r] <- v; S[1:r, r] <- v }; S }
S1 <- rd(cm[1]); S2 <- rd(cm[2]); sc <- mean(diag(S1)); S1s <- S1 / sc; S2s <- S2 / sc
mlg <- function(Sig, S, n) { R <- tryCatch(chol(Sig), error = function(e) NULL); if (is.null(R)) return(1e10); (n - 1) * (2 * sum(log(diag(R))) - determinant(S)$modulus + sum(diag(solve(Sig, S))) - p) }
chi2 <- function(t) { l <- t[1:4]; mlg(tcrossprod(l) + diag(t[5:8]), S1s, Nt[1]) + mlg(t[13] * tcrossprod(l) + diag(t[9:12]), S2s, Nt[2]) }
best <- Inf; set.seed(1)
for (r in 1:10) { s0 <- c(runif(4, .3, 1) * sqrt(diag(S1s)), runif(8, .2, .8) * c(diag(S1s), diag(S2s)), runif(1, .5, 2)); o <- nlminb(s0, chi2); best <- min(best, o$objective) }
cat("tg_k6 least chi-squared", format(best, digits = 10), "\n")

# houses_precision job 1: price (thousands) on size (thousands of sq ft), 500 houses: lm, and the ML
# residual variance RSS / n with -2 ln L = n (ln(2 pi s2) + 1).
d <- read.table("houses_k.dat"); m <- lm(V1 ~ V2, d); n <- nrow(d); s2 <- sum(resid(m)^2) / n
cat("houses intercept", format(coef(m)[[1]], digits = 10), "slope", format(coef(m)[[2]], digits = 10),
    "variance", format(s2, digits = 10), "-2lnL", format(n * (log(2 * pi * s2) + 1), digits = 12), "\n")

# Three variances fitted to a covariance matrix (newton_job_test, any units): the closed form is the
# observed variances, chi-squared (N - 1) (sum ln S_ii - ln det S).
S <- matrix(c(2, .3, -.2, .3, 1.5, .4, -.2, .4, .8), 3); N <- 200
cat("three variances chi-squared", format((N - 1) * (sum(log(diag(S))) - log(det(S))), digits = 10), "\n")

# hcon4.qv (the regression with the intercept held below 41.9 by a constraint): slope and ML residual
# variance in closed form with the intercept at 41.9 (run from tests/fit/newton).
d <- read.table("houses_k.dat"); y <- d[, 1]; x <- d[, 2]; b <- 41.9
c <- sum(x * (y - b)) / sum(x^2); v <- mean((y - b - c * x)^2)
cat(sprintf("hcon4 B %.4f C %.6f V %.6f\n", b, c, v))
