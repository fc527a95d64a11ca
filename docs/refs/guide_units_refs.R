# Reference values of the numbers that docs/guide.md prints for its examples
# of units and scale (examples/houses_units.qv) and of the precision of
# estimates along a flat direction (examples/houses_precision.qv): 500 house
# prices regressed on floor area, in dollars and square feet and in
# thousands of both (tests/docs/check_guide.sh holds Qv's report to the
# printed values, and each printed value to these references).
#
# Run (from this folder): Rscript guide_units_refs.R > guide_units_refs.txt
# It writes houses_usd.dat and houses_k.dat into ../../examples/ (a fixed
# seed: the same files each run).  Tools: base R (lm).
f8 <- function(x) formatC(x, digits = 10, format = "g")
say <- function(name, x) cat(sprintf("%-44s %s\n", name, f8(x)))
ex <- file.path("..", "..", "examples")

set.seed(51)
n <- 500
size <- round(rnorm(n, 1800, 450))
size[size < 600] <- 600
price <- round(40000 + 118 * size + rnorm(n, sd = 52000))
writeLines(paste(price, size), file.path(ex, "houses_usd.dat"))
pk <- price / 1000; sk <- size / 1000
writeLines(paste(formatC(pk, format = "f", digits = 3), formatC(sk, format = "f", digits = 3)),
           file.path(ex, "houses_k.dat"))

# Maximum likelihood of the regression with normal errors is least squares
# with the residual variance RSS / n; -2 ln L = n (ln(2 pi s2) + 1).
m2ll <- function(fit) { s2 <- sum(residuals(fit)^2) / n; c(s2 = s2, m2ll = n * (log(2 * pi * s2) + 1)) }

cat("== houses_units job 1: price in dollars on size in square feet (lm)\n")
o <- lm(price ~ size)
r <- m2ll(o)
say("records", n)
say("intercept (B), dollars", coef(o)[[1]])
say("slope (C), dollars per square foot", coef(o)[[2]])
say("residual variance (V), RSS / n", r[["s2"]])
say("-2 ln L", r[["m2ll"]])
say("sd of price, dollars", sd(price))

cat("== houses_units job 2, houses_precision: thousands of both (lm)\n")
ok <- lm(pk ~ sk)
rk <- m2ll(ok)
say("intercept (B), thousands of dollars", coef(ok)[[1]])
say("slope (C), thousands per thousand sq ft", coef(ok)[[2]])
say("residual variance (V)", rk[["s2"]])
say("-2 ln L", rk[["m2ll"]])
say("the same from dollars: -2 ln L - 2 n ln 1000", r[["m2ll"]] - 2 * n * log(1000))
say("sd of price, thousands", sd(pk))

cat("== houses_precision job 2: size centred at its mean (lm)\n")
ms <- mean(sk)
oc <- lm(pk ~ I(sk - ms))
say("mean size (K), thousands of sq ft", ms)
say("expected price at the mean size (B)", coef(oc)[[1]])
say("slope (C)", coef(oc)[[2]])
say("intercept at size 0 (A = B - C K)", coef(oc)[[1]] - coef(oc)[[2]] * ms)
say("-2 ln L", m2ll(oc)[["m2ll"]])
