# Reference values of the numbers that docs/guide.md prints for the examples
# added in its sixth edition: small estimates (examples/small_estimates.qv),
# start values of means beside slopes (examples/start_intercept.qv), weight
# matrices (examples/weights_awls.qv) and the latent class models
# (examples/latent_class.qv).
#
# Run (from this folder): Rscript guide_sixth_refs.R > guide_sixth_refs.txt
# Tools: base R (lm, optim, nlminb).
f8 <- function(x) formatC(x, digits = 10, format = "g")
say <- function(name, x) cat(sprintf("%-48s %s\n", name, f8(x)))
ex <- file.path("..", "..", "examples")

cat("== small_estimates: size (thousands of sq ft) on price (thousands of $), lm\n")
h <- read.table(file.path(ex, "houses_k.dat"), col.names = c("price", "size"))
o <- lm(size ~ price, h)
n <- nrow(h); s2 <- sum(residuals(o)^2) / n
say("intercept B", coef(o)[1])
say("slope C", coef(o)[2])
say("residual variance V (RSS / n)", s2)
say("-2 ln L", n * (log(2 * pi * s2) + 1))

cat("== start_intercept: price (thousands of $) on size (thousands of sq ft), lm\n")
o <- lm(price ~ size, h)
s2 <- sum(residuals(o)^2) / n
say("mean price (Start OBSMEAN B)", mean(h$price))
say("mean size K", mean(h$size))
say("intercept at size 0", coef(o)[1])
say("price at the mean size (job 1 B)", coef(o)[1] + coef(o)[2] * mean(h$size))
say("slope C", coef(o)[2])
say("-2 ln L", n * (log(2 * pi * s2) + 1))

cat("== weights_awls: one factor for x1..x4 of Holzinger and Swineford (lavaan's data), by AWLS and DWLS\n")
# The script's numbers: S with divisor N - 1, Gamma the distribution-free
# asymptotic covariance of the statistics (the covariance of sqrt(N) (s -
# sigma), divisor N), both to 6 significant digits; the references are
# computed from the numbers as printed in the script.  Fit functions as Qv
# reports them: AWLS (N - 1) r' Gamma^-1 r, DWLS N sum c r^2 / Gamma_ii
# (c = 2 off the diagonal), r the packed residuals (lower triangle by rows).
suppressMessages(library(lavaan))
X <- as.matrix(HolzingerSwineford1939[, paste0("x", 1:4)])
N <- nrow(X); p <- 4
g6 <- function(x) signif(x, 6)
rowpack <- function(A) unlist(lapply(1:nrow(A), function(i) A[i, 1:i]))
S <- g6(cov(X))
D <- sweep(X, 2, colMeans(X)); Z <- NULL
for (i in 1:p) for (j in 1:i) Z <- cbind(Z, D[, i] * D[, j])
Gm <- g6(crossprod(Z) / N - tcrossprod(colMeans(Z)))
Gm[upper.tri(Gm)] <- t(Gm)[upper.tri(Gm)]
sig <- function(th) { L <- th[1:4]; L %*% t(L) + diag(th[5:8]) }
cc <- rowpack(2 - diag(p))
f_awls <- function(th, W) { r <- rowpack(S) - rowpack(sig(th)); (N - 1) * drop(t(r) %*% W %*% r) }
f_dwls <- function(th) { r <- rowpack(S) - rowpack(sig(th)); N * sum(cc * r^2 / diag(Gm)) }
best <- function(f) {
  starts <- list(c(rep(0.7, 4), rep(0.5, 4)), c(rep(1, 4), rep(1, 4)), c(0.5, 0.3, 0.4, 0.9, 0.9, 1, 1, 0.5))
  os <- lapply(starts, function(s) nlminb(s, f, lower = c(rep(-Inf, 4), rep(1e-6, 4)),
                                          control = list(rel.tol = 1e-14, eval.max = 5000, iter.max = 2000)))
  os[[which.min(sapply(os, `[[`, "objective"))]]
}
o1 <- best(function(th) f_awls(th, solve(Gm)))
o2 <- best(f_dwls)
GmN <- g6(Gm / N)
o3 <- best(function(th) f_awls(th, solve(GmN)))
say("AWLS chi-squared (job 1)", o1$objective)
say("AWLS loading x1", abs(o1$par[1]))
say("AWLS loading x4", abs(o1$par[4]))
say("AWLS residual variance x1", o1$par[5])
say("AWLS residual variance x4", o1$par[8])
say("DWLS chi-squared (job 2)", o2$objective)
say("DWLS loading x1", abs(o2$par[1]))
say("DWLS residual variance x4", o2$par[8])
say("ACov = Gamma / N: chi-squared (job 3)", o3$objective)
say("  N times job 1's (before rounding)", N * o1$objective)
# the script
num <- function(v) formatC(v, digits = 6, format = "g")
lines <- function(v, k = 6) { out <- character(); while (length(v)) { out <- c(out, paste0("  ", paste(num(v[1:min(k, length(v))]), collapse = " "))); v <- v[-(1:min(k, length(v)))] }; out }
tri <- function(A) unlist(lapply(1:nrow(A), function(i) paste0("  ", paste(num(A[i, 1:i]), collapse = " "))))
model <- c(" Begin Matrices;", "  L FU 4 1 Free     ! loadings", "  E DI 4 4 Free     ! residual variances",
           " End Matrices;", " Start 0.5 ALL", " Covariance L*L' + E /")
job <- function(title, weights) c(title, " Data NGroups=1 NInputvars=4 NObservations=301", " CMatrix", tri(S), weights, model)
script <- c("! Weight matrices: one factor for four tests of Holzinger and Swineford",
            "! (x1..x4, N = 301).  ACov holds the asymptotic covariance matrix of the",
            "! statistics (the covariance of the square root of N times the sample",
            "! covariances, lower triangle by rows), AVar its diagonal.  Job 1 fits by",
            "! AWLS, job 2 by DWLS; job 3 gives the sampling covariance of the",
            "! statistics in ACov (the same matrix divided by N): a mistake whose",
            "! chi-squared comes out N times too large, with no warning.",
            job("One factor by AWLS", c(" ACov", lines(rowpack(Gm)))), "End",
            job("One factor by DWLS", c(" AVar", lines(diag(Gm)))), "End",
            job("One factor by AWLS, ACov divided by N: wrong", c(" ACov", lines(rowpack(GmN)))), "End")
writeLines(script, file.path(ex, "weights_awls.qv"))
