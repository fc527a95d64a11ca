# Probabilities of a standard normal pair far in a tail, for the reference
# scripts of tests/*/refs that need them (sourced, never run alone).  Upper
# tails are pnorm(t, lower.tail = FALSE), never 1 - pnorm(t).

# P(a < Y < b | X = x) for the standard pair with correlation r, from the
# tail the interval lies in.
cond_p <- function(x, a, b, r) {
  s <- sqrt(1 - r * r); za <- (a - r * x) / s; zb <- (b - r * x) / s
  ifelse(za > 0, pnorm(za, lower.tail = FALSE) - pnorm(zb, lower.tail = FALSE), pnorm(zb) - pnorm(za))
}

# integrate() over [a, b] in pieces that grow away from both ends, where the
# mass of a tail integrand lies (in one piece over [8, 40] it came out 1.6e-4
# too large on a three-variable box of normal_tails_refs.R)
pieces <- function(f, a, b) {
  d <- c(0.02, 0.05, 0.1, 0.25, 0.5, 1, 2, 4, 8, 16)
  br <- sort(unique(c(a, b, a + d[a + d < b], b - d[b - d > a])))
  sum(sapply(seq_len(length(br) - 1), function(i)
    integrate(f, br[i], br[i + 1], rel.tol = 1e-13, abs.tol = 0, subdivisions = 1000L)$value))
}

# P(lo1 < X < hi1, lo2 < Y < hi2) for the standard pair with correlation r:
# the density of X times the conditional probability of Y's interval,
# integrated over X's interval (cut at +-40).
rect_integral <- function(lo1, hi1, lo2, hi2, r) {
  f <- function(x) dnorm(x) * cond_p(x, lo2, hi2, r)
  pieces(f, max(lo1, -40), min(hi1, 40))
}
