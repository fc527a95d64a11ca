# References for fits whose best value lies on the edge of the model: a
# threshold pair that meets (an empty category), a correlation of +-1, an
# implied correlation matrix that becomes singular.  There the least
# -2 ln L is the saturated one, -2 sum n ln(n / N) over the filled cells (no
# model can give the data a higher likelihood than their own proportions),
# and the model reaches it only in the limit.  Each closed form is checked
# against the model's likelihood, computed with mvtnorm, just inside the edge.
#
# Run: Rscript edge_refs.R > edge_refs.txt   (R 4.2, mvtnorm 1.1)
suppressMessages(library(mvtnorm))
sat <- function(n) { n <- n[n > 0]; -2 * sum(n * log(n / sum(n))) }
say <- function(name, value) cat(sprintf("%-44s %.9f\n", name, value))

# One ordinal item, records 0 0 2 2 2: thresholds t1 <= t2; the least value
# at t1 = t2 = qnorm(0.4).
say("one item, empty middle category", sat(c(2, 0, 3)))
t <- qnorm(0.4)
say("  model at t1 = t2 = qnorm(0.4)", -2 * (2 * log(pnorm(t)) + 3 * log(1 - pnorm(t))))
say("  threshold qnorm(0.4)", t)

# One ordinal item of four categories, records 0 0 0 0 1 1 1 3 3 3 (category
# 2 empty): the least value at t1 = qnorm(0.4), t2 = t3 = qnorm(0.7).
say("one item, categories 0, 1 and 3 used", sat(c(4, 3, 0, 3)))
say("  model at t = qnorm(c(0.4, 0.7, 0.7))",
    -2 * (4 * log(0.4) + 3 * log(pnorm(qnorm(0.7)) - pnorm(qnorm(0.4))) + 3 * log(1 - pnorm(qnorm(0.7)))))

# Tables: chi-squared = -2 ln L - Sat, whose least value is 0.
bvn <- function(h, k, r) if (abs(r) == 1) { if (r > 0) pnorm(min(h, k)) else max(0, pnorm(h) + pnorm(k) - 1) } else
  pmvnorm(upper = c(h, k), corr = matrix(c(1, r, r, 1), 2), algorithm = TVPACK(abseps = 1e-15))[1]
cells <- function(a, b, r) {
  a <- c(-Inf, a, Inf); b <- c(-Inf, b, Inf)
  C <- outer(seq_along(a), seq_along(b), Vectorize(function(i, j) {
    if (is.infinite(a[i]) && a[i] < 0 || is.infinite(b[j]) && b[j] < 0) 0
    else if (is.infinite(a[i]) && is.infinite(b[j])) 1
    else if (is.infinite(a[i])) pnorm(b[j]) else if (is.infinite(b[j])) pnorm(a[i]) else bvn(a[i], b[j], r) }))
  C[-1, -1] - C[-nrow(C), -1] - C[-1, -ncol(C)] + C[-nrow(C), -ncol(C)]
}
chisq <- function(tab, a, b, r) { p <- cells(a, b, r); f <- tab > 0; -2 * sum(tab[f] * log(p[f])) - sat(tab) }
# 3 x 2, middle row empty: the two row thresholds meet at qnorm(50/100) = 0;
# the collapsed 2 x 2 table is fitted exactly by its threshold pair and a
# correlation.
tab32 <- matrix(c(30, 20, 0, 0, 10, 40), 3, byrow = TRUE)
o <- optim(c(0, 0.3), function(p) chisq(tab32, c(0, 0), p[1], tanh(p[2])), method = "BFGS",
           control = list(reltol = 1e-15))
say("3 x 2 table, middle row empty: chi-squared", 0)
say("  model, row thresholds equal at 0", o$value)
say("    its column threshold", o$par[1])
say("    its correlation", tanh(o$par[2]))
# 2 x 2, 0 50 / 50 0: the least value 0 at thresholds 0 and correlation -1.
tab22 <- matrix(c(0, 50, 50, 0), 2, byrow = TRUE)
say("2 x 2 table 0 50 / 50 0: chi-squared", 0)
say("  model at r = -1 + 1e-9", chisq(tab22, 0, 0, -1 + 1e-9))

# 3 x 3, middle row empty (30 10 5 / 0 0 0 / 10 15 30): the row thresholds
# meet at a; the collapsed 2 x 3 table leaves one degree of freedom, so the
# least chi-squared is not 0.  Minimised over a, b1 < b2 and r = tanh(z)
# from four starts (Nelder-Mead, then BFGS); all four agree.
tab33 <- matrix(c(30, 10, 5, 0, 0, 0, 10, 15, 30), 3, byrow = TRUE)
f33 <- function(p) { if (p[3] <= p[2]) return(1e10); chisq(tab33, c(p[1], p[1]), p[2:3], tanh(p[4])) }
best <- Inf
for (s in list(c(0, -.5, .5, .3), c(.3, -1, 1, 0), c(-.3, 0, 1, .6), c(.1, -.3, .4, -.2))) {
  o <- optim(s, f33, control = list(reltol = 1e-14, maxit = 20000))
  o <- optim(o$par, f33, method = "BFGS", control = list(reltol = 1e-15, maxit = 1000))
  best <- min(best, o$value)
}
say("3 x 3 table, middle row empty: chi-squared", best)

# Ordinal records of two items (the table's cells as patterns): -2 ln L.
# Two binary items, 00 = 20, 10 = 46, 11 = 61, 01 = 0: the least value at
# r = 1 with thresholds qnorm(20/127) (item 1) and qnorm(66/127) (item 2).
n2 <- matrix(c(20, 0, 46, 61), 2, byrow = TRUE)  # rows item 1, columns item 2
say("two binary items, cell 01 empty: -2 ln L", sat(n2))
m2 <- function(tab, a, b, r) { p <- cells(a, b, r); f <- tab > 0; -2 * sum(tab[f] * log(p[f])) }
say("  model at r = 1 - 1e-9", m2(n2, qnorm(20 / 127), qnorm(66 / 127), 1 - 1e-9))
# The 3 x 3 staircase 82 0 0 / 4 1 0 / 0 5 5: with r = 1 the thresholds
# interleave, a1 < b1 < a2 < b2, and the five filled cells take their
# proportions.
st <- matrix(c(82, 0, 0, 4, 1, 0, 0, 5, 5), 3, byrow = TRUE)
N <- sum(st); cum <- cumsum(c(82, 4, 1, 5)) / N
say("staircase 3 x 3: -2 ln L", sat(st))
say("  model at r = 1 - 1e-9", m2(st, qnorm(cum[c(1, 3)]), qnorm(cum[c(2, 4)]), 1 - 1e-9))

# One factor for three binary items whose first two are always equal
# (patterns 000 = 60, 001 = 35, 110 = 30, 111 = 70; N = 195): implied
# correlations l_i l_j.  The least value is the saturated one, reached at
# l1 = l2 = 1 (a singular implied matrix) with l3 the tetrachoric
# correlation of items 1 and 3.
pats <- rbind(c(0, 0, 0), c(0, 0, 1), c(1, 1, 0), c(1, 1, 1)); cnt <- c(60, 35, 30, 70)
say("one factor, items 1 and 2 equal: -2 ln L", sat(cnt))
f1 <- function(par, l12) {
  l <- c(l12, l12, par[4]); R <- tcrossprod(l); diag(R) <- 1
  if (min(eigen(R, TRUE, TRUE)$values) <= 0) return(1e10)
  p <- sapply(1:4, function(i) { s <- ifelse(pats[i, ] == 0, 1, -1)
    pmvnorm(upper = s * par[1:3], corr = R * outer(s, s), algorithm = TVPACK(abseps = 1e-15))[1] })
  -2 * sum(cnt * log(p)) }
o <- optim(c(qnorm(95 / 195), qnorm(95 / 195), qnorm(90 / 195), 0.5), f1, l12 = 1 - 1e-9,
           control = list(reltol = 1e-15, maxit = 5000))
say("  model maximised at l1 = l2 = 1 - 1e-9", o$value)
