# References for ordinal records far in a tail (tests/fit/ordfit_job_test.cpp,
# "tails").  R 4.x with mvtnorm.  Output: ordfit_tail_refs.txt beside this
# file.  Upper tails are taken as pnorm(t, lower.tail = FALSE), never as
# 1 - pnorm(t).
suppressMessages(library(mvtnorm))
cat("One binary item, threshold t, two records in category 0 and one in 1 (fixed):\n")
for (t in c(8, 9)) cat(sprintf("  t = %g: -2 ln L %.9f\n", t,
  -2 * (2 * pnorm(t, log.p = TRUE) + pnorm(t, lower.tail = FALSE, log.p = TRUE))))
cat(sprintf("  mirrored (t = -8, two in 1, one in 0): -2 ln L %.9f\n",
  -2 * (2 * pnorm(-8, lower.tail = FALSE, log.p = TRUE) + pnorm(-8, log.p = TRUE))))

# pieces(), integrate() in pieces, shared with the other references' tail
# integrals (one piece over [8, 40] came out 1.6e-4 too large on the third
# record's box).
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(here, "..", "..", "support", "normal_tails.R"))
cat("Three items, correlations .3 .2 .4, thresholds 8, 0, 0.2; records 000, 011, 100 (fixed):\n")
C <- matrix(c(1, .3, .2, .3, 1, .4, .2, .4, 1), 3); t <- 8
set.seed(1)
f <- function(lo, hi, C) pmvnorm(lower = lo, upper = hi, corr = C, algorithm = GenzBretz(abseps = 1e-25, maxpts = 1e7))
p1 <- f(c(-Inf, -Inf, -Inf), c(t, 0, .2), C); p2 <- f(c(-Inf, 0, .2), c(t, Inf, Inf), C)
M <- C * matrix(c(1, -1, -1, -1, 1, 1, -1, 1, 1), 3)
p3 <- f(c(-Inf, -Inf, -Inf), c(-t, 0, .2), M)
# the third record's probability a second way: the first variable's density
# times the conditional bivariate probability of the other two (mvtnorm's
# exact bivariate method), integrated over (8, 40)
S <- C[2:3, 2:3] - C[2:3, 1] %*% t(C[2:3, 1]); sd <- sqrt(diag(S)); Rc <- cov2cor(S)
g <- function(x) sapply(x, function(x1) dnorm(x1) * pmvnorm(upper = (c(0, .2) - C[2:3, 1] * x1) / sd, corr = Rc))
p3b <- pieces(g, t, 40)
cat(sprintf("  -2 ln L %.9f with record 3's probability %.10g by GenzBretz on the mirrored box;\n", -2 * (log(p1) + log(p2) + log(p3)), p3))
cat(sprintf("  -2 ln L %.9f with it by the conditional integral, %.10g\n", -2 * (log(p1) + log(p2) + log(p3b)), p3b))

cat("ord20: 20 independent binary items, one common threshold T, 401 records:\n")
# pattern counts (count, then the item that is 1; 0 none, 21 all twenty)
pats <- rbind(c(363, 0), c(1, 19), c(2, 18), c(1, 17), c(1, 16), c(4, 15), c(3, 13), c(5, 12), c(1, 11),
  c(1, 9), c(3, 7), c(3, 6), c(4, 5), c(3, 4), c(2, 3), c(1, 2), c(1, 1), c(1, 21))
d <- NULL
for (i in seq_len(nrow(pats))) { row <- rep(0, 20); if (pats[i, 2] == 21) row[] <- 1 else if (pats[i, 2] > 0) row[pats[i, 2]] <- 1
  d <- rbind(d, matrix(row, pats[i, 1], 20, byrow = TRUE)) }
d <- rbind(d, c(0, 1, rep(0, 9), 1, rep(0, 8)))   # the one record with items 2 and 12
k <- sum(d); n <- length(d)
cat(sprintf("  records %d, ones %d of %d\n", nrow(d), k, n))
m2 <- function(T) -2 * (k * pnorm(T, lower.tail = FALSE, log.p = TRUE) + (n - k) * pnorm(T, log.p = TRUE))
for (T in c(2.0, 2.4, 2.4455)) cat(sprintf("  T = %g: -2 ln L %.9f\n", T, m2(T)))
cat(sprintf("  optimum (closed form): T = qnorm(1 - k/n) = %.9f, -2 ln L %.9f; ln P(all ones) there %.6f\n",
  qnorm(1 - k / n), m2(qnorm(1 - k / n)), 20 * pnorm(qnorm(1 - k / n), lower.tail = FALSE, log.p = TRUE)))

cat("Small box probabilities of four items of one factor (loadings .5 .6 .7 .8), by the factor:\n")
cat("the factor's density times the product of the items' conditional probabilities, each from\n")
cat("its tail, integrated in pieces of 0.25 over (-12, 12):\n")
l <- c(.5, .6, .7, .8)
by_factor <- function(lo, hi) {
  g <- function(f) sapply(f, function(f1) { s <- sqrt(1 - l^2); p <- 1
    for (i in 1:4) { a <- (lo[i] - l[i] * f1) / s[i]; b <- (hi[i] - l[i] * f1) / s[i]
      p <- p * (if (a > 0) pnorm(a, lower.tail = FALSE) - pnorm(b, lower.tail = FALSE) else pnorm(b) - pnorm(a)) }
    dnorm(f1) * p })
  br <- seq(-12, 12, by = 0.25)
  sum(sapply(1:(length(br) - 1), function(i) integrate(g, br[i], br[i + 1], rel.tol = 1e-13, abs.tol = 0)$value))
}
cat(sprintf("  all four above 4: %.12g\n", by_factor(rep(4, 4), rep(Inf, 4))))
cat(sprintf("  items 1 and 3 above 2.5, items 2 and 4 below -2: %.12g\n",
  by_factor(c(2.5, -Inf, 2.5, -Inf), c(Inf, -2, Inf, -2))))
R <- l %*% t(l); diag(R) <- 1
cat(sprintf("  (mvtnorm's Miwa, 4096 steps, gives %.12g and %.12g)\n",
  pmvnorm(lower = rep(4, 4), corr = R, algorithm = Miwa(steps = 4096)),
  pmvnorm(lower = c(2.5, -Inf, 2.5, -Inf), upper = c(Inf, -2, Inf, -2), corr = R, algorithm = Miwa(steps = 4096))))
