# Reference values of the numbers that docs/guide.md prints for its example
# of the matrix functions of the normal distribution
# (examples/normal_functions.qv): a rectangle probability (\mnor), the
# moments of a truncated normal (\momnor) and a density (\pdfnor).
#
# Run (from this folder): Rscript guide_normal_refs.R > guide_normal_refs.txt
# Tools: R with mvtnorm (pmvnorm, dmvnorm); the truncated moments in closed
# form: for standard normals with correlation r selected on z1 > t,
# l = phi(t) / (1 - Phi(t)), E z1 = l, E z1^2 = 1 + t l, E z2 = r l,
# E z1 z2 = r (1 + t l), E z2^2 = 1 - r^2 + r^2 (1 + t l).
library(mvtnorm)
f8 <- function(x) formatC(x, digits = 10, format = "g")
say <- function(name, x) cat(sprintf("%-40s %s\n", name, f8(x)))
S <- matrix(c(4, 1.2, 1.2, 1), 2)
say("mnor P(-1<x1<1, x2<0.5)", pmvnorm(lower = c(-1, -Inf), upper = c(1, 0.5), sigma = S)[1])
say("pdfnor density at (1, -0.5)", dmvnorm(c(1, -0.5), sigma = S))
t <- 1; r <- 0.5
l <- dnorm(t) / pnorm(t, lower.tail = FALSE)
say("momnor E z1^2", 1 + t * l)
say("momnor E z1 z2", r * (1 + t * l))
say("momnor E z2^2", 1 - r^2 + r^2 * (1 + t * l))
say("momnor E z1", l)
say("momnor E z2", r * l)
