# Reference values of the numbers that docs/guide.md prints for the examples
# added in its eighth edition: one factor for four concentrations in mol/L
# and in micromoles per litre (examples/conc_units.qv, data conc_molar.dat
# and conc_micro.dat, the same records with the decimal point moved six
# places), and the three-factor CFA with its factor covariances declared FU
# and SY (examples/cfa_hs9_fu.qv).
#
# Run (from this folder): Rscript guide_eighth_refs.R > guide_eighth_refs.txt
# Tools: R 4.2 with Debian's r-cran-lavaan (0.6.x).  The concentrations:
# lavaan's cfa() by maximum likelihood with means (likelihood "normal",
# Qv's -2 ln L of records); beside it, the profile of -2 ln L for the
# interval limits, minimised over the other parameters by nlminb and then
# optim (BFGS) from the optimum, roots by uniroot.  The means are free and
# saturated, so they sit at the sample means and the profile involves the
# covariance part alone.  -2 ln L in mol/L is that in micromoles per litre
# less 2 N p ln(1e6); loadings scale by 1e-6, variances by 1e-12.
suppressMessages(library(lavaan))
options(digits = 15)
f8 <- function(x) formatC(x, digits = 10, format = "g")
say <- function(name, x) cat(sprintf("%-44s %s\n", name, f8(x)))
ex <- file.path("..", "..", "examples")

# ---- examples/conc_units.qv
Y <- as.matrix(read.table(file.path(ex, "conc_micro.dat")))
Ym <- as.matrix(read.table(file.path(ex, "conc_molar.dat")))
stopifnot(max(abs(Y * 1e-6 - Ym) / Ym) < 1e-12)
colnames(Y) <- paste0("c", 1:4); N <- nrow(Y); p <- 4; k <- 1e6
fit <- cfa('f =~ NA*c1 + c2 + c3 + c4
            f ~~ 1*f', data = as.data.frame(Y), meanstructure = TRUE,
           estimator = "ML", likelihood = "normal")
m2 <- -2 * as.numeric(logLik(fit))
pe <- parameterEstimates(fit)
lam <- abs(pe$est[pe$op == "=~"])
th <- pe$est[pe$op == "~~" & pe$lhs == pe$rhs & pe$lhs != "f"]
mu <- pe$est[pe$op == "~1" & pe$lhs != "f"]
cat("== conc_units job 2 (micromoles per litre; lavaan cfa, std.lv, ML)\n")
say("-2 ln L", m2)
say("M 1 3 (c3 ~1, the sample mean)", mu[3])
cat("== conc_units job 3 (mol/L: -2 ln L and means of job 2 scaled)\n")
say("-2 ln L (job 2's less 2 N p ln 1e6)", m2 - 2 * N * p * log(k))
say("M 1 3 (times 1e-6)", mu[3] / k)

# The optimum and the 95% profile-likelihood limits of L 1 1 and E 1 1:
# the likelihood's own gradient, BFGS and then Newton steps (on a Hessian
# of central differences of the gradient) to the optimum; each profile
# point by nlminb and BFGS with the gradient.
S <- cov(Y) * (N - 1) / N
full <- function(q) {
  Sig <- tcrossprod(q[1:4]) + diag(q[5:8])
  ch <- tryCatch(chol(Sig), error = function(e) NULL)
  if (is.null(ch) || any(q[5:8] <= 0)) return(1e10)
  N * (2 * sum(log(diag(ch))) + sum(diag(S %*% chol2inv(ch))))
}
grad <- function(q) {
  Si <- solve(tcrossprod(q[1:4]) + diag(q[5:8]))
  D <- Si - Si %*% S %*% Si
  c(2 * N * D %*% q[1:4], N * diag(D))
}
st <- c(lam, th)
o <- optim(st, full, grad, method = "BFGS", control = list(reltol = 1e-18, maxit = 1e5, parscale = st))
est <- o$par
for (it in 1:5) {
  Hn <- sapply(1:8, function(j) { e <- replace(rep(0, 8), j, 1e-6 * abs(est[j]))
    (grad(est + e) - grad(est - e)) / (2e-6 * abs(est[j])) })
  est <- est - solve((Hn + t(Hn)) / 2, grad(est))
}
F0 <- full(est)
prof <- function(j, v) {
  g <- function(q) full(append(q, v, after = j - 1))
  gg <- function(q) grad(append(q, v, after = j - 1))[-j]
  a <- nlminb(est[-j], g, gg, control = list(rel.tol = 1e-15, eval.max = 1e4, iter.max = 1e4))
  b <- optim(a$par, g, gg, method = "BFGS", control = list(reltol = 1e-16, maxit = 1e4, parscale = est[-j]))
  min(a$objective, b$value) - F0
}
cr <- qchisq(0.95, 1)
root <- function(j, lo, hi) uniroot(function(v) prof(j, v) - cr, c(lo, hi), tol = 1e-12 * abs(hi))$root
L11 <- c(root(1, est[1] * 0.7, est[1]), root(1, est[1], est[1] * 1.3))
E11 <- c(root(5, est[5] * 0.5, est[5]), root(5, est[5], est[5] * 1.6))
# lavaan stops a little short of the optimum (E 1 1 391.61542): the
# estimates below are those of the gradient search and Newton steps above,
# started from lavaan's; -2 ln L adds N (p ln 2 pi + p) (means saturated).
cat("== conc_units estimates and intervals (BFGS + Newton; profile, uniroot)\n")
say("job 2: -2 ln L (own optimum)", F0 + N * p * (log(2 * pi)))
say("job 2: gradient at the optimum, largest", max(abs(grad(est))))
say("job 2: L 3 1 estimate", est[3])
say("job 2: E 4 4 estimate", est[8])
say("job 3: L 3 1 estimate (times 1e-6)", est[3] / k)
say("job 3: E 4 4 estimate (times 1e-12)", est[8] / k^2)
say("job 3: L 1 1 estimate (times 1e-6)", est[1] / k)
say("job 3: E 1 1 estimate (times 1e-12)", est[5] / k^2)
say("job 2: L 1 1 estimate", est[1])
say("job 2: L 1 1 lower", L11[1])
say("job 2: L 1 1 upper", L11[2])
say("job 2: E 1 1 estimate", est[5])
say("job 2: E 1 1 lower", E11[1])
say("job 2: E 1 1 upper", E11[2])
say("job 3: L 1 1 lower (times 1e-6)", L11[1] / k)
say("job 3: L 1 1 upper (times 1e-6)", L11[2] / k)
say("job 3: E 1 1 lower (times 1e-12)", E11[1] / k^2)
say("job 3: E 1 1 upper (times 1e-12)", E11[2] / k^2)

# ---- examples/cfa_hs9_fu.qv: the CFA with marker loadings; job 2 (P SY)
# is lavaan's model; job 1 fits the same lower triangle, with three more
# parameters that change nothing, so 21 degrees of freedom.
x9 <- paste0("x", 1:9)
v <- scan(file.path(ex, "hs9.cov"), skip = 1, quiet = TRUE)
H <- matrix(0, 9, 9); i0 <- 1
for (i in 1:9) for (j in 1:i) { H[i, j] <- v[i0]; H[j, i] <- v[i0]; i0 <- i0 + 1 }
dimnames(H) <- list(x9, x9)
hs <- cfa('vis =~ x1 + x2 + x3
           tex =~ x4 + x5 + x6
           spd =~ x7 + x8 + x9', sample.cov = H, sample.nobs = 301,
          likelihood = "wishart")
chi <- fitMeasures(hs, "chisq")
hp <- parameterEstimates(hs)
rmsea <- function(df) sqrt(max(0, (chi - df) / (df * (301 - 1))))
cat("== cfa_hs9_fu (lavaan cfa, marker loadings, wishart)\n")
say("chisq", chi)
say("df (P SY)", fitMeasures(hs, "df"))
say("AIC of Qv, chisq - 2 df, 24 df", chi - 2 * 24)
say("AIC of Qv, chisq - 2 df, 21 df", chi - 2 * 21)
say("RMSEA, 24 df", rmsea(24))
say("RMSEA, 21 df", rmsea(21))
say("L 2 1 (vis =~ x2)", hp$est[hp$lhs == "vis" & hp$rhs == "x2" & hp$op == "=~"])
say("P 2 1 (vis ~~ tex)", hp$est[hp$lhs == "vis" & hp$rhs == "tex" & hp$op == "~~"])
