# Writes tests/fit/records/d0.dat ... d8.dat and six_k0.qv ... six_k8.qv (run in tests/fit/records).
# 6 independent variables, 100 records, sd 1 (base); the same data x 10^k written by moving the decimal exponent.
set.seed(11); X <- matrix(round(rnorm(600), 4), 100, 6)
for (k in c(0, 5, 6, 7, 8)) {
  writeLines(apply(X, 1, function(r) paste(sprintf("%.4fE%+03d", r, k), collapse = " ")), sprintf("d%d.dat", k))
  m <- colMeans(X) * 10^k; v <- apply(X, 2, function(z) mean((z - mean(z))^2)) * 10^(2 * k)
  sc <- c(sprintf("Six independent variables, data x 1E%d, start values at the ML estimates", k), " Data NGroups=1 NInputvars=6 NObservations=100",
    sprintf(" Rectangular File=d%d.dat", k), " Begin Matrices;", "  M FU 1 6 Free", "  S DI 6 6 Free", " End Matrices;",
    sprintf(" Start %.10g M 1 %d", m, 1:6), sprintf(" Start %.10g S %d %d", v, 1:6, 1:6), sprintf(" Bound -1E20 1E20 M 1 1 TO M 1 6"), " Bound 0 1E30 S 1 1 TO S 6 6",
    " Covariance S /", " Means M /", "End")
  writeLines(sc, sprintf("six_k%d.qv", k))
  ll <- sum(sapply(1:6, function(j) -2 * sum(dnorm(X[, j] * 10^k, m[j], sqrt(v[j]), log = TRUE))))
  cat(sprintf("k=%d: -2 ln L at the ML estimates (= the optimum) %.3f; largest record density %.3g\n", k, ll,
      max(apply(sapply(1:6, function(j) dnorm(X[, j] * 10^k, m[j], sqrt(v[j]))), 1, prod))))
}
