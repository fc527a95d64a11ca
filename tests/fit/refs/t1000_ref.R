# Reference of t1000.qv (scale_job_test.cpp): the data t1000_ref_two.dat times 1000 (tests/fit/scale/t1000.dat).
# Run from tests/fit/refs: Rscript t1000_ref.R
# closed form: ML means and covariance (divisor N) of the saturated model
X <- as.matrix(read.table("t1000_ref_two.dat")); N <- nrow(X); S <- cov(X) * (N - 1) / N
cat("ML S:\n"); print(S)
cat("-2 ln L at the optimum:", N * (2 * log(2 * pi) + log(det(S)) + 2), "\n")
m2ll <- function(mu, Sig) sum(apply(X, 1, function(x) { d <- x - mu; log(det(2 * pi * Sig)) + sum(d * solve(Sig, d)) }))
Sq <- matrix(c(S[1,1], 0.01, 0.01, S[2,2]), 2); cat("-2 ln L with the covariance at 0.01:", m2ll(colMeans(X), Sq), "\n")
o <- optim(c(300, 300, 10000, 0, 10000), function(t) { Sg <- matrix(c(t[3], t[4], t[4], t[5]), 2); if (det(Sg) <= 0 || t[3] <= 0) return(1e10); m2ll(t[1:2], Sg) }, method = "BFGS", control = list(maxit = 5000, parscale = c(100, 100, 1e4, 1e4, 1e4)))
cat("optim BFGS from Qv's start values (parscale):", o$value, "\n")
for (f in c(1, 10, 100, 1000)) cat("data x", f, ": closed-form -2 ln L", N * (2 * log(2 * pi) + log(det(S * f^2)) + 2), "\n")
