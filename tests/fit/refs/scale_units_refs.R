# References of the units table of scale_job_test.cpp (the families added to
# the four of scale_refs.R).  The data, integers in thousandths of the base
# unit, are written to tests/fit/scale/; each reference is computed on those
# rounded data.  In data k times the base unit -2 ln L is the base's plus
# 2 N ln k per rescaled variable, chi-squared is the base's.
# Run from tests/fit/refs: Rscript scale_units_refs.R > scale_units_refs.txt
suppressMessages(library(lavaan))
options(digits = 12)
f <- function(...) cat(sprintf(...))
put <- function(M, name) write.table(round(M * 1000), file.path("..", "scale", name), row.names = FALSE,
                                     col.names = FALSE)
ml <- function(Sig, S, n) {
  R <- tryCatch(chol(Sig), error = function(e) NULL)
  if (is.null(R)) return(1e10)
  (n - 1) * (2 * sum(log(diag(R))) - determinant(S)$modulus + sum(diag(solve(Sig, S))) - nrow(S))
}

# 1. Two variables, 60 records, free means and covariance matrix (saturated):
#    closed form, the ML means and covariance matrix (divisor n).
set.seed(61)
Z <- cbind(rnorm(60, 3, 1), rnorm(60, 2.5, 1.2))
Z[, 2] <- Z[, 2] + 0.6 * (Z[, 1] - 3)
Z <- round(Z, 3)
put(Z, "two.dat")
n <- nrow(Z); m <- colMeans(Z); S <- crossprod(sweep(Z, 2, m)) / n
f("two means %.10f %.10f cov %.10f %.10f %.10f m2ll %.8f\n", m[1], m[2], S[1, 1], S[2, 1], S[2, 2],
  n * (2 * log(2 * pi) + log(det(S)) + 2))

# 2. Linear growth on four occasions from a covariance matrix (N = 250):
#    intercept and slope variances, their covariance, four residual
#    variances; lavaan, Wishart likelihood.
set.seed(62)
I <- rnorm(250, 0, 1); Sl <- 0.4 * I + rnorm(250, 0, 0.5)
Y <- sapply(0:3, function(t) I + t * Sl + rnorm(250, 0, 0.6))
Sg <- round(cov(Y), 3)
put(Sg, "growth.cov")
colnames(Sg) <- rownames(Sg) <- paste0("y", 1:4)
fg <- cfa("i =~ 1*y1 + 1*y2 + 1*y3 + 1*y4\n s =~ 0*y1 + 1*y2 + 2*y3 + 3*y4", sample.cov = Sg,
             sample.nobs = 250, likelihood = "wishart")
pe <- parameterEstimates(fg)
f("growth chisq %.8f df %d\n", fitMeasures(fg, "chisq"), as.integer(fitMeasures(fg, "df")))
f("growth latent %s\n", paste(sprintf("%.8f", pe$est[pe$op == "~~" & pe$lhs %in% c("i", "s")]), collapse = " "))
f("growth residuals %s\n", paste(sprintf("%.8f", pe$est[pe$op == "~~" & pe$lhs == pe$rhs & grepl("y", pe$lhs)]),
                                 collapse = " "))

# 3. Two groups, one factor on four variables, loadings shared, group 2's
#    factor variance free (group 1's fixed at 1), residual variances free:
#    the ML chi-squared summed over the groups, minimised by nlminb from ten
#    starts (and lavaan, the same model).
set.seed(63)
mk <- function(N, phi) {
  Fa <- rnorm(N, 0, sqrt(phi)); l <- c(1, 1.3, 0.7, 1.2)
  Y <- sapply(1:4, function(j) l[j] * Fa + rnorm(N, 0, 0.6 + 0.1 * j))
  round(cov(Y), 3)
}
S1 <- mk(259, 1); S2 <- mk(211, 1.6)
put(S1, "tg1.cov"); put(S2, "tg2.cov")
N <- c(259, 211)
chi <- function(t) { l <- t[1:4]; ml(tcrossprod(l) + diag(t[5:8]), S1, N[1]) +
                       ml(t[13] * tcrossprod(l) + diag(t[9:12]), S2, N[2]) }
best <- Inf
for (r in 1:10) {
  s0 <- c(runif(4, .3, 1) * sqrt(diag(S1)), runif(8, .2, .8) * c(diag(S1), diag(S2)), runif(1, .5, 2))
  o <- nlminb(s0, chi)
  if (o$objective < best) { best <- o$objective; bp <- o$par }
}
f("tg chisq %.8f (nlminb, 10 starts)\n", best)
f("tg loadings %s P %.8f\n", paste(sprintf("%.8f", abs(bp[1:4])), collapse = " "), bp[13])
colnames(S1) <- rownames(S1) <- colnames(S2) <- rownames(S2) <- paste0("y", 1:4)
ft <- cfa("f =~ NA*y1 + y2 + y3 + y4\n f ~~ c(1, NA)*f", sample.cov = list(S1, S2), sample.nobs = as.list(N),
          likelihood = "wishart", group.equal = "loadings")
f("tg lavaan chisq %.8f\n", fitMeasures(ft, "chisq"))
