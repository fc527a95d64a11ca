# References of tests/fit/dwls_job_test.cpp: diagonally weighted least
# squares of a fixed expected matrix E against an observed matrix S of N
# observations, with the weights w of AVar (which the program divides by N):
#   covariance data (CMatrix): one weight per element of the lower triangle,
#     F = sum over i >= j of c (S_ij - E_ij)^2 / (w_ij / N);
#   correlation data (KMatrix): one weight per element below the diagonal,
#     F = sum over i > j of 2 (S_ij - E_ij)^2 / (w_ij / N);
# c = 2 off the diagonal and 1 on it; the weights in the order of the lower
# triangle row by row.
# Run (from anywhere): Rscript tests/fit/refs/dwls_refs.R > tests/fit/refs/dwls_refs.txt
# Tools: base R 4.2.  The lines printed are the rows of the test's table.
set.seed(20240611)
rowpack <- function(M, diag = TRUE) {
  v <- c()
  for (i in 1:nrow(M)) v <- c(v, M[i, seq_len(if (diag) i else i - 1)])
  v
}
pd <- function(M) min(eigen(M, symmetric = TRUE, only.values = TRUE)$values) > 1e-3
# A random covariance (or correlation) matrix of order p, rounded to 3
# decimals and positive definite.
rmat <- function(p, corr) {
  repeat {
    A <- matrix(rnorm(p * (p + 3)), p + 3)
    M <- crossprod(A) / (p + 3)
    if (corr) M <- cov2cor(M)
    M <- round(M, 3)
    if (pd(M)) return(M)
  }
}
dwls <- function(S, E, w, N, corr) {
  d <- rowpack(S - E, diag = !corr)
  c <- rowpack(matrix(2, nrow(S), nrow(S)) - diag(nrow(S)), diag = !corr)
  sum(c * d^2 / (w / N))
}
fmt <- function(v) paste(sprintf("%.3f", v), collapse = ", ")
emit <- function(kind, p, N, S, E, w, F)
  cat(sprintf('{"%s", %d, %d, {%s}, {%s}, {%s}, %.17g},\n', kind, p, N, fmt(rowpack(S)), fmt(rowpack(E)),
              fmt(w), F))
# The case of the report: KMatrix (1 / .5 1 / .3 .2 1), AVar 1 2 4, N = 100,
# E (1 / .4 1 / .3 .1 1); and the same data as a covariance matrix with the
# diagonal weighted too (its residuals are 0).
S0 <- matrix(c(1, .5, .3, .5, 1, .2, .3, .2, 1), 3); E0 <- matrix(c(1, .4, .3, .4, 1, .1, .3, .1, 1), 3)
emit("KM", 3, 100, S0, E0, c(1, 2, 4), dwls(S0, E0, c(1, 2, 4), 100, TRUE))
emit("CM", 3, 100, S0, E0, c(1, 1, 2, 2, 4, 1), dwls(S0, E0, c(1, 1, 2, 2, 4, 1), 100, FALSE))
for (k in 1:8) {
  corr <- k %% 2 == 1
  p <- 2 + (k - 1) %/% 2
  N <- sample(50:500, 1)
  S <- rmat(p, corr); E <- rmat(p, corr)
  m <- if (corr) p * (p - 1) / 2 else p * (p + 1) / 2
  w <- round(runif(m, 0.2, 3), 3)
  emit(if (corr) "KM" else "CM", p, N, S, E, w, dwls(S, E, w, N, corr))
}
