# References for the normal tails and for box probabilities far in a tail
# (tests/algebra/mvnsetup_test.cpp and mvncond_test.cpp, "tails").  R 4.x
# with mvtnorm.  Output: normal_tails_refs.txt beside this file.
#
# Upper tails are pnorm(t, lower.tail = FALSE), never 1 - pnorm(t).  A
# rectangle's probability is computed by a one-dimensional integral in R's
# integrate(): the first variable's density times the conditional probability
# of the second interval, that one taken from the tail it lies in; it is
# checked against mvtnorm::pmvnorm on the same rectangle where pmvnorm
# resolves it.
suppressMessages(library(mvtnorm))
options(digits = 17)
# cond_p, pieces and rect_integral, shared with the other references' tail integrals.
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(here, "..", "..", "support", "normal_tails.R"))

cat("Phi(z), lower tail:\n")
for (z in c(-3, -5, -8, -9, -20, -37)) cat(sprintf("  {%g, %.17g},\n", z, pnorm(z)))

cat("One variable boxes (lower, upper; Inf for none):\n")
box1 <- function(a, b) if (a > 0) pnorm(a, lower.tail = FALSE) - pnorm(b, lower.tail = FALSE) else pnorm(b) - pnorm(a)
for (ab in list(c(8, Inf), c(9, Inf), c(8, 8.5), c(5, 6), c(-Inf, -8), c(30, Inf)))
  cat(sprintf("  {%g, %g, %.17g},\n", ab[1], ab[2], box1(ab[1], ab[2])))

cat("Rectangles (lo1, hi1, lo2, hi2, r): integral, pmvnorm:\n")
cases <- list(c(5, Inf, -Inf, 0, 0.3), c(8, Inf, 8, Inf, 0.5), c(-Inf, -6, -Inf, -6, 0),
  c(-7, -6.5, -1, 2, 0.4), c(-7, -6.5, 1, Inf, -0.2), c(-6.5, -6, -7, -5.5, 0.6),
  c(3, 3.5, 4, 4.2, 0.95), c(7, 7.1, 7, 7.1, 0.7), c(20, Inf, -Inf, Inf, 0.5), c(5, Inf, 5, Inf, 0.96),
  c(10, Inf, -Inf, 10, -0.3))
for (cs in cases) {
  C <- matrix(c(1, cs[5], cs[5], 1), 2)
  cat(sprintf("  {%g, %g, %g, %g, %g, %.17g}, // pmvnorm %.10g\n", cs[1], cs[2], cs[3], cs[4], cs[5],
    rect_integral(cs[1], cs[2], cs[3], cs[4], cs[5]),
    pmvnorm(lower = cs[c(1, 3)], upper = cs[c(2, 4)], corr = C)))
}

cat("Upper orthants P(X > h, Y > k) far out (h, k, r): integral over x > h of the density times\n")
cat("the conditional tail pnorm((k - r x) / sqrt(1 - r^2), lower.tail = FALSE):\n")
U <- function(h, k, r) { s <- sqrt(1 - r * r)
  pieces(function(x) dnorm(x) * pnorm((k - r * x) / s, lower.tail = FALSE), h, h + 60) }
for (c in list(c(4, 4, -0.6), c(6, 6, -0.5), c(3, 1, -0.9), c(8, 0, -0.3), c(4, 4, -0.3), c(1.5, 0, -0.999),
               c(15, -5, -0.3), c(4, 4, -0.9), c(10, 0, 0.2), c(25, 4, 0.5), c(8, 6, 0.2), c(2, 1, -0.1)))
  cat(sprintf("  {%g, %g, %g, %.17g},\n", c[1], c[2], c[3], U(c[1], c[2], c[3])))

cat("Three variables, correlations .3 .2 .4, box (8, Inf) x (-Inf, 0) x (-Inf, 0.2):\n")
C <- matrix(c(1, .3, .2, .3, 1, .4, .2, .4, 1), 3); t <- 8
S <- C[2:3, 2:3] - C[2:3, 1] %*% t(C[2:3, 1]); sd <- sqrt(diag(S)); Rc <- cov2cor(S)
g <- function(x) sapply(x, function(x1) dnorm(x1) * pmvnorm(upper = (c(0, .2) - C[2:3, 1] * x1) / sd, corr = Rc))
p3 <- pieces(g, t, 40)
M <- C * matrix(c(1, -1, -1, -1, 1, 1, -1, 1, 1), 3)
set.seed(1)
gb <- pmvnorm(upper = c(-t, 0, .2), corr = M, algorithm = GenzBretz(abseps = 1e-25, maxpts = 1e7))
cat(sprintf("  conditional integral %.10g (GenzBretz on the mirrored box: %.10g)\n", p3, gb))
