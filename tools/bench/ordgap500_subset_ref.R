# Reference of a three-item subset of ordgap500.dat named in docs/decisions.md
# ("the optimizer is told the precision of integrated records"): records 201
# to 400, items 1, 3 and 4 (item 4 of five codes with 1 unused), one factor
# (covariance L L' + I, thresholds on the raw scale).  The supremum with the
# empty category's thresholds free equals the maximum of the same records
# with item 4 recoded 0 to 3, which nlminb finds here on mvtnorm box
# probabilities (Miwa, 4096 steps).  R 4.2, mvtnorm.
# Run from tools/bench: Rscript ordgap500_subset_ref.R
# Output (nlminb's code 1 from each start, all at one value):
#   start 0.8 : -2 ln L 1291.639475 conv 1
#     estimates 0.667564 0.914156 1.549498 -0.444159 0.833649 -0.771440 0.973240 -1.307311 0.454444 2.118134
#   start 0.3 : -2 ln L 1291.639475 conv 1
#     estimates 0.667564 0.914137 1.549518 -0.444163 0.833644 -0.771437 0.973237 -1.307320 0.454443 2.118153
#   start 1.4 : -2 ln L 1291.639475 conv 1
#     estimates 0.667561 0.914150 1.549501 -0.444160 0.833652 -0.771443 0.973236 -1.307312 0.454446 2.118135
suppressMessages(library(mvtnorm))
d <- as.matrix(read.table("ordgap500.dat"))[201:400, c(1, 3, 4)]
d[, 3] <- ifelse(d[, 3] == 0, 0, d[, 3] - 1)   # codes 0, 2, 3, 4 -> 0, 1, 2, 3
key <- apply(d, 1, paste, collapse = " ")
tab <- table(key)
pat <- do.call(rbind, lapply(strsplit(names(tab), " "), as.numeric))
cnt <- as.vector(tab)
K <- c(2, 2, 3)
m2ll <- function(x) {
  l <- x[1:3]
  R <- cov2cor(l %*% t(l) + diag(3))
  sd <- sqrt(1 + l^2)
  th <- list(x[4:5] / sd[1], x[6:7] / sd[2], x[8:10] / sd[3])
  for (j in 1:3) if (any(diff(th[[j]]) <= 0)) return(1e10)
  cut <- lapply(th, function(t) c(-Inf, t, Inf))
  s <- 0
  for (k in seq_along(cnt)) {
    lo <- sapply(1:3, function(j) cut[[j]][pat[k, j] + 1])
    hi <- sapply(1:3, function(j) cut[[j]][pat[k, j] + 2])
    p <- as.numeric(pmvnorm(lower = lo, upper = hi, corr = R, algorithm = Miwa(steps = 4096)))
    s <- s - 2 * cnt[k] * log(p)
  }
  s
}
starts <- list(c(.8, .8, .8, -.6, .8, -.6, .8, -.5, .4, 1.2), c(.3, .3, .3, -.3, .3, -.3, .3, -.3, .2, .6),
               c(1.4, 1.4, 1.4, -1, 1, -1, 1, -1, .5, 1.5))
for (s in starts) {
  o <- nlminb(s, m2ll, control = list(eval.max = 3000, iter.max = 1000, rel.tol = 1e-12))
  cat("start", s[1], ": -2 ln L", sprintf("%.6f", o$objective), "conv", o$convergence, "\n")
  cat("  estimates", sprintf("%.6f", o$par), "\n")
}
