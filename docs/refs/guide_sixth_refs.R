# Reference values of the numbers that docs/guide.md prints for the examples
# added in its sixth edition: small estimates (examples/small_estimates.qv),
# start values of means beside slopes (examples/start_intercept.qv), weight
# matrices (examples/weights_awls.qv) and the latent class models
# (examples/latent_class.qv).
#
# Run (from this folder): Rscript guide_sixth_refs.R > guide_sixth_refs.txt
# Tools: base R (lm, optim, nlminb).
f8 <- function(x) formatC(x, digits = 10, format = "g")
say <- function(name, x) cat(sprintf("%-48s %s\n", name, f8(x)))
ex <- file.path("..", "..", "examples")

cat("== small_estimates: size (thousands of sq ft) on price (thousands of $), lm\n")
h <- read.table(file.path(ex, "houses_k.dat"), col.names = c("price", "size"))
o <- lm(size ~ price, h)
n <- nrow(h); s2 <- sum(residuals(o)^2) / n
say("intercept B", coef(o)[1])
say("slope C", coef(o)[2])
say("residual variance V (RSS / n)", s2)
say("-2 ln L", n * (log(2 * pi * s2) + 1))

cat("== start_intercept: price (thousands of $) on size (thousands of sq ft), lm\n")
o <- lm(price ~ size, h)
s2 <- sum(residuals(o)^2) / n
say("mean price (Start OBSMEAN B)", mean(h$price))
say("mean size K", mean(h$size))
say("intercept at size 0", coef(o)[1])
say("price at the mean size (job 1 B)", coef(o)[1] + coef(o)[2] * mean(h$size))
say("slope C", coef(o)[2])
say("-2 ln L", n * (log(2 * pi * s2) + 1))
