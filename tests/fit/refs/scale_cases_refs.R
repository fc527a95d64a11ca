# References of the scale_job_test cases that come from the guide's examples
# in other units.
# Run from tests/fit/refs: Rscript scale_cases_refs.R > scale_cases_refs.txt
suppressMessages(library(lavaan))
suppressMessages(library(mvtnorm))
options(digits = 12)
f <- function(...) cat(sprintf(...))

# 1. examples/constraint_1f.qv (one factor, loadings with l1 l2 = l3^2) on its
# matrix times 10000: the chi-squared does not depend on the units.
S4 <- matrix(c(2.25, 0.95, 0.80, 0.70,
               0.95, 1.96, 0.62, 0.66,
               0.80, 0.62, 1.44, 0.52,
               0.70, 0.66, 0.52, 1.69), 4, dimnames = list(paste0("v", 1:4), paste0("v", 1:4)))
model <- "f =~ NA*v1 + l1*v1 + l2*v2 + l3*v3 + l4*v4
          f ~~ 1*f
          l1 * l2 == l3^2"
for (k in c(1, 1e4)) {
  fit <- sem(model, sample.cov = S4 * k, sample.nobs = 200, likelihood = "wishart", se = "none")
  f("constraint_1f times %g: chisq %.8f l1 %.6f l2 %.6f l3 %.6f l4 %.6f\n", k, fitMeasures(fit, "chisq"),
    coef(fit)[["l1"]], coef(fit)[["l2"]], coef(fit)[["l3"]], coef(fit)[["l4"]])
}

# 2. examples/mixture_2c.qv (two bivariate normal components) on its data
# times 1000: -2 ln L is the base's plus 2 N p ln 1000 (N = 400 records, p = 2
# variables); minimised here on the data in both units by nlminb from several
# starts (variances on the log scale, the weight on the logit scale).
y <- as.matrix(read.table(file.path("..", "..", "..", "examples", "mixture_2c.dat")))
m2ll <- function(th, y, k) {
  c1 <- matrix(c(exp(th[1]), th[2], th[2], exp(th[3])), 2) * k^2
  c2 <- matrix(c(exp(th[4]), th[5], th[5], exp(th[6])), 2) * k^2
  if (det(c1) <= 0 || det(c2) <= 0) return(1e300)
  p <- plogis(th[11])
  d <- p * dmvnorm(y, th[7:8] * k, c1) + (1 - p) * dmvnorm(y, th[9:10] * k, c2)
  if (any(!(d > 0))) return(1e300)
  -2 * sum(log(d))
}
starts <- list(c(0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0), c(0, 0.2, 0, 0.5, 0, 0.5, -1, -1, 2, 2, 0.3),
               c(1, 0, 1, 0, 0, 0, 1, 1, 0, 0, -0.5))
for (k in c(1, 1000)) {
  best <- Inf
  for (s in starts) {
    o <- nlminb(s, m2ll, y = y * k, k = k, control = list(eval.max = 5000, iter.max = 2000, rel.tol = 1e-14))
    f("mixture_2c times %g from start (%s): -2lnL %.6f\n", k, paste(s, collapse = " "), o$objective)
    best <- min(best, o$objective)
  }
  f("mixture_2c times %g: least -2lnL %.6f (base + 1600 ln k: %.6f)\n", k, best, 2628.5479 + 1600 * log(k))
}
