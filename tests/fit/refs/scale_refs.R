# References of scale_job_test.cpp: four models fitted in the data's base
# units, whose data files (integers in thousandths of the base unit) this
# script writes to tests/fit/scale/.  The test fits each model in three units
# (the base, 1000 and 1e6 times it); its -2 ln L then differs from the
# base's by 2 N ln k per rescaled variable (the Jacobian of the change of
# units) and its estimates scale with the data.
# Run from tests/fit/refs: Rscript scale_refs.R > scale_refs.txt
suppressMessages(library(lavaan))
options(digits = 12)
f <- function(...) cat(sprintf(...))
put <- function(M, name) write.table(round(M * 1000), file.path("..", "scale", name), row.names = FALSE,
                                     col.names = FALSE)

# 1. 124 values, mean and variance: closed form (the ML variance has divisor n).
set.seed(49)
x <- round(rnorm(124, 12, 5), 3)
put(matrix(x), "uni.dat")
n <- length(x); m <- mean(x); v <- mean((x - m)^2)
f("uni mean %.10f var %.10f m2ll %.8f\n", m, v, n * log(2 * pi) + n * log(v) + n)
# The same from R's own minimiser, from several starts (a check of the closed form).
nll <- function(p) if (p[2] <= 0) 1e300 else -2 * sum(dnorm(x, p[1], sqrt(p[2]), log = TRUE))
for (s in list(c(10, 20), c(0, 1), c(30, 100))) {
  o <- optim(s, nll, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
  f("uni optim from %g %g: %.10f %.10f m2ll %.8f\n", s[1], s[2], o$par[1], o$par[2], o$value)
}

# 2. 200 house prices regressed on their size (a definition variable): lm.
set.seed(50)
size <- round(runif(200, 0.8, 3.5), 3)
price <- round(0.5 + 1.2 * size + rnorm(200, 0, 0.4), 3)
put(cbind(price, size), "house.dat")
fit <- lm(price ~ size)
rv <- mean(residuals(fit)^2)
f("house b0 %.10f b1 %.10f var %.10f m2ll %.8f\n", coef(fit)[1], coef(fit)[2], rv, -2 * as.numeric(logLik(fit)))

# 3. Five indicators of one factor, covariance matrix of 300 cases: lavaan
#    (Wishart likelihood: chi-squared with N - 1, as the covariance fit uses).
set.seed(51)
lam <- c(1, 2, 3, 5, 8)
F <- rnorm(300)
Y <- sapply(1:5, function(j) lam[j] * F + rnorm(300, 0, lam[j] * 0.6))
Y <- round(Y, 3)
S <- cov(Y)
put(S, "five.cov")
colnames(S) <- rownames(S) <- paste0("y", 1:5)
S <- round(S * 1000) / 1000
fit5 <- cfa("f =~ y1 + y2 + y3 + y4 + y5", sample.cov = S, sample.nobs = 300, std.lv = TRUE,
            likelihood = "wishart")
pe <- parameterEstimates(fit5)
f("five chisq %.8f\n", fitMeasures(fit5, "chisq"))
f("five loadings %s\n", paste(sprintf("%.8f", pe$est[pe$op == "=~"]), collapse = " "))
f("five residuals %s\n", paste(sprintf("%.8f", pe$est[pe$op == "~~" & pe$lhs == pe$rhs & pe$lhs != "f"]),
                               collapse = " "))

# 4. Three reaction times, raw records of 150 cases, one factor with means:
#    lavaan (raw-data maximum likelihood).
set.seed(52)
F <- rnorm(150)
R <- cbind(300 + 40 * F + rnorm(150, 0, 30), 450 + 60 * F + rnorm(150, 0, 50), 380 + 30 * F + rnorm(150, 0, 45))
R <- round(R / 100, 3)
put(R, "rt.dat")
colnames(R) <- paste0("r", 1:3)
fit3 <- cfa("f =~ r1 + r2 + r3", data = as.data.frame(R), std.lv = TRUE, meanstructure = TRUE)
pe <- parameterEstimates(fit3)
f("rt m2ll %.8f\n", -2 * as.numeric(logLik(fit3)))
f("rt loadings %s\n", paste(sprintf("%.8f", abs(pe$est[pe$op == "=~"])), collapse = " "))
f("rt residuals %s\n", paste(sprintf("%.8f", pe$est[pe$op == "~~" & pe$lhs == pe$rhs & pe$lhs != "f"]),
                             collapse = " "))
f("rt means %s\n", paste(sprintf("%.8f", pe$est[pe$op == "~1" & pe$lhs != "f"]), collapse = " "))

# 5. The five indicators with the first two loadings constrained equal
#    (a constraint group in the test): lavaan, Wishart likelihood.
fit5c <- cfa("f =~ a*y1 + a*y2 + y3 + y4 + y5", sample.cov = S, sample.nobs = 300, std.lv = TRUE,
             likelihood = "wishart")
f("five constrained chisq %.8f\n", fitMeasures(fit5c, "chisq"))
