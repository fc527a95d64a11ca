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

cat("== latent_class: five binary items, two classes (a mixture of two independence probit models)\n")
# Writes latent_class.dat into ../../examples/ (a fixed seed: the same file
# each run): 500 records of five 0/1 items and a covariate z; class 1 with
# probability plogis(0.4 + 1.2 z).  The likelihood of a record is
# w f1(y) + (1 - w) f2(y), f_k the product over items of P(y_j | class k),
# P(y_j = 1 | class k) = 1 - Phi(t_kj) = Phi(-t_kj).  Maximised by optim
# (BFGS) from 10 random starts; the labels are then put in the script's
# order (class 1 the one whose items are endorsed more often).
set.seed(56)
NL <- 500
z <- round(rnorm(NL), 3)
cls <- ifelse(runif(NL) < plogis(0.4 + 1.2 * z), 1, 2)
pr1 <- c(0.90, 0.80, 0.85, 0.70, 0.75); pr2 <- c(0.20, 0.30, 0.10, 0.25, 0.35)
PR <- t(sapply(cls, function(k) if (k == 1) pr1 else pr2))
Y <- matrix(as.integer(runif(NL * 5) < PR), NL, 5)
writeLines(paste(apply(Y, 1, paste, collapse = " "), formatC(z, format = "f", digits = 3)),
           file.path(ex, "latent_class.dat"))
lik_items <- function(t) { a <- pnorm(-t); apply(Y, 1, function(y) prod(ifelse(y == 1, a, 1 - a))) }
m2ll_lc <- function(w, t1, t2) -2 * sum(log(w * lik_items(t1) + (1 - w) * lik_items(t2)))
fit_starts <- function(f, k) {
  set.seed(1); best <- NULL
  for (s in 1:10) {
    o <- optim(rnorm(k), f, method = "BFGS", control = list(maxit = 3000, reltol = 1e-14))
    if (is.null(best) || o$value < best$value) best <- o
  }
  best
}
b1 <- fit_starts(function(th) m2ll_lc(plogis(th[1]), th[2:6], th[7:11]), 11)
w <- plogis(b1$par[1]); t1 <- b1$par[2:6]; t2 <- b1$par[7:11]
if (sum(t1) > sum(t2)) { w <- 1 - w; tmp <- t1; t1 <- t2; t2 <- tmp }
say("job 1 -2 ln L", b1$value)
say("job 1 P (class 1 proportion)", w)
for (j in 1:5) say(sprintf("job 1 T 1 %d", j), t1[j])
for (j in 1:5) say(sprintf("job 1 U 1 %d", j), t2[j])
for (j in 1:5) say(sprintf("job 1 P(item %d = 1 | class 1) = Phi(-T)", j), pnorm(-t1[j]))
b2 <- fit_starts(function(th) m2ll_lc(plogis(th[1] + th[2] * z), th[3:7], th[8:12]), 12)
a <- b2$par[1]; b <- b2$par[2]; t1 <- b2$par[3:7]; t2 <- b2$par[8:12]
if (sum(t1) > sum(t2)) { a <- -a; b <- -b; tmp <- t1; t1 <- t2; t2 <- tmp }
say("job 2 -2 ln L", b2$value)
say("job 2 A (log-odds of class 1 at z = 0)", a)
say("job 2 B (per unit of z)", b)
say("job 2 T 1 1", t1[1])
say("job 2 U 1 3", t2[3])
