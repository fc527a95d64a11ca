# References of default_bounds_job_test.cpp: the fits of the golden cases
# fit_default_bound_* and vl_mixture_* once nothing holds them at a bound or
# reads them in the wrong shape.  Run: Rscript default_bounds_refs.R
options(digits = 12)

# One factor of three reaction times, exactly identified: closed form.
S <- matrix(c(25000, 12000, 9000, 12000, 26400, 10800, 9000, 10800, 16100), 3)
l <- c(sqrt(S[2,1] * S[3,1] / S[3,2]), sqrt(S[2,1] * S[3,2] / S[3,1]), sqrt(S[3,1] * S[3,2] / S[2,1]))
cat(sprintf("factor loadings %.10f %.10f %.10f\n", l[1], l[2], l[3]))
cat(sprintf("factor residuals %.10f %.10f %.10f\n", S[1,1] - l[1]^2, S[2,2] - l[2]^2, S[3,3] - l[3]^2))

# Mean and standard deviation of records: -2 ln L at the ML estimates.
m2ll <- function(x) {
  n <- length(x); v <- mean((x - mean(x))^2)
  c(mean(x), sqrt(v), -2 * sum(dnorm(x, mean(x), sqrt(v), log = TRUE)))
}
set.seed(20261211)
inc <- round(rnorm(200, 50000, 15000))
cat(sprintf("incomes mean %.6f sd %.6f m2ll %.6f\n", m2ll(inc)[1], m2ll(inc)[2], m2ll(inc)[3]))
set.seed(7)
r20 <- round(rnorm(20, 20000, 400))
cat(sprintf("twenty mean %.6f sd %.6f m2ll %.6f\n", m2ll(r20)[1], m2ll(r20)[2], m2ll(r20)[3]))
# The same with the mean held at the default bound 10000: the best standard
# deviation, sqrt(mean((x - 10000)^2)), lies beyond 10000, so it is held
# there too; -2 ln L with both at 10000.
cat(sprintf("twenty at the bound sd %.6f m2ll at 10000 %.6f\n", sqrt(mean((r20 - 10000)^2)),
            -2 * sum(dnorm(r20, 10000, 10000, log = TRUE))))

# Mixture of two normals of mean 0: variances and weight by maximum likelihood.
set.seed(31)
n <- 500
z <- rbinom(n, 1, 0.4)
x <- round(ifelse(z == 1, rnorm(n, 0, 3), rnorm(n, 0, 1)), 3)
nll <- function(p) {
  if (p[1] <= 0 || p[2] <= 0 || p[3] <= 0 || p[3] >= 1) return(1e10)
  -2 * sum(log(p[3] * dnorm(x, 0, sqrt(p[1])) + (1 - p[3]) * dnorm(x, 0, sqrt(p[2]))))
}
o <- optim(c(1.5, 6, 0.5), nll, control = list(reltol = 1e-14, maxit = 20000))
o <- optim(o$par, nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
cat(sprintf("mixture v1 %.8f v2 %.8f w %.8f m2ll %.6f\n", o$par[1], o$par[2], o$par[3], o$value))

# The one-factor model with E 1 1 and E 2 2 held on the default bound of
# 10000: the least chi-squared of the other four parameters, from three starts
# (the golden fit_default_bound_factor_qvt prints it).
fb <- function(p) { Sig <- p[1:3] %*% t(p[1:3]) + diag(c(10000, 10000, p[4]))
  if (p[4] <= 0) return(1e10); 99 * (log(det(Sig)) + sum(diag(solve(Sig, S))) - log(det(S)) - 3) }
for (s in list(c(50, 50, 50, 5000), c(100, 120, 80, 9000), c(150, 100, 60, 3000))) {
  o <- optim(s, fb, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000, parscale = c(100, 100, 100, 10000)))
  cat(sprintf("held factor chisq %.6f l %.4f %.4f %.4f e3 %.4f\n", o$value, o$par[1], o$par[2], o$par[3], o$par[4]))
}
