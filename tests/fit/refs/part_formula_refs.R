# References of the partitions in means and thresholds formulas
# (tests/fit/shape_pass_job_test.cpp).  R 4.2.  Run: Rscript part_formula_refs.R
# Two independent binary items (identity covariance), thresholds -0.5 and
# 0.3; item 1 has four of eight records in category 1, item 2 five.
ll <- function(a, b) -2 * (4 * log(pnorm(a)) + 4 * log(1 - pnorm(a)) + 3 * log(pnorm(b)) + 5 * log(1 - pnorm(b)))
cat("thresholds m2ll", sprintf("%.6f", ll(-0.5, 0.3)), "\n")
# Five records of two variables, free means and covariance matrix: the ML
# fit is saturated, -2 ln L = n (p ln 2 pi + ln |S_ML| + p).
x <- rbind(c(1, 2), c(2, 2.5), c(3, 4.5), c(4, 3.5), c(5, 6))
n <- nrow(x); S <- cov(x) * (n - 1) / n
cat("means m2ll", sprintf("%.10f", n * (2 * log(2 * pi) + log(det(S)) + 2)), "\n")
