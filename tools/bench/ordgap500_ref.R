# Data and reference of the empty-category benchmark (ordgap500.qv and
# ordgap500r.qv): one factor for four ordinal items, 500 records drawn with
# mvtnorm from a fixed seed.  Items 1 to 3 have three categories (0, 1, 2);
# item 4 has five codes (0 to 4) of which nobody uses 1 (ordgap500.dat), or,
# recoded, four categories 0 to 3 (ordgap500r.dat: codes 2, 3, 4 written as
# 1, 2, 3).  The likelihood of the gap data has its supremum where the two
# thresholds around the empty category meet, and there it equals the
# recoded data's likelihood: the reference -2 ln L of both fits is the
# recoded data's maximum.
#   Generating model (standardised): loadings 0.5 0.6 0.7 0.8, thresholds
#   -0.5 0.7 (items 1 to 3), -0.8 0.2 1.0 (item 4, recoded).
#   Fitted model, as the scripts state it: covariance L L' + I (L 4 x 1),
#   thresholds T on the raw scale, standardised by sqrt(1 + l_j^2).
#   Box probabilities: mvtnorm's Miwa algorithm (deterministic); nlminb from
#   four starts at 512 steps; -2 ln L at each optimum again at 4096 steps and
#   by the Genz-Bretz rule at abseps 1e-9.  The reference is the least.
# R 4.2, mvtnorm (r-cran-mvtnorm).  Run: Rscript ordgap500_ref.R [write]
# [start [steps]] ("write" writes the two data files first; a start's name
# runs that start alone: generating, qv_start, low or high).
# ordgap500_ref.txt holds the output of the starts that were run.
suppressMessages(library(mvtnorm))
options(digits = 15)
args <- commandArgs(trailingOnly = TRUE)
if (length(args) && args[1] == "write") {
  set.seed(20261212)
  l <- c(0.5, 0.6, 0.7, 0.8)
  S <- l %*% t(l); diag(S) <- 1
  z <- rmvnorm(500, sigma = S)
  cutr <- function(x, t) findInterval(x, t)
  d <- cbind(cutr(z[, 1], c(-0.5, 0.7)), cutr(z[, 2], c(-0.5, 0.7)), cutr(z[, 3], c(-0.5, 0.7)),
             cutr(z[, 4], c(-0.8, 0.2, 1.0)))
  write.table(d, "ordgap500r.dat", row.names = FALSE, col.names = FALSE)
  g <- d; g[, 4] <- ifelse(d[, 4] == 0, 0, d[, 4] + 1)
  write.table(g, "ordgap500.dat", row.names = FALSE, col.names = FALSE)
}
d <- as.matrix(read.table("ordgap500r.dat"))
cat("item 4 counts (recoded):", tabulate(d[, 4] + 1, 4), "\n")
g <- as.matrix(read.table("ordgap500.dat"))
cat("item 4 counts (gap):", tabulate(g[, 4] + 1, 5), "\n")
key <- apply(d, 1, paste, collapse = " ")
tab <- table(key)
pat <- do.call(rbind, lapply(strsplit(names(tab), " "), as.numeric))
cnt <- as.vector(tab)
cat("records", nrow(d), "patterns", nrow(pat), "\n")
# x: L (4), then thresholds t11 t21 t12 t22 t13 t23 t14 t24 t34 (raw scale).
m2ll <- function(x, alg) {
  l <- x[1:4]
  S <- l %*% t(l) + diag(4)
  R <- cov2cor(S)
  sd <- sqrt(1 + l^2)
  th <- list(x[5:6], x[7:8], x[9:10], x[11:13])
  for (j in 1:4) { th[[j]] <- th[[j]] / sd[j]; if (any(diff(th[[j]]) <= 0)) return(1e10) }
  s <- 0
  for (k in seq_along(cnt)) {
    lo <- hi <- numeric(4)
    for (j in 1:4) { cj <- c(-Inf, th[[j]], Inf); lo[j] <- cj[pat[k, j] + 1]; hi[j] <- cj[pat[k, j] + 2] }
    set.seed(1)
    p <- as.numeric(pmvnorm(lower = lo, upper = hi, corr = R, algorithm = alg))
    s <- s - 2 * cnt[k] * log(p)
  }
  s
}
gen <- c(0.5, 0.6, 0.7, 0.8)
lr <- gen / sqrt(1 - gen^2)
sd <- sqrt(1 + lr^2)
starts <- list(
  generating = c(lr, c(-0.5, 0.7) * sd[1], c(-0.5, 0.7) * sd[2], c(-0.5, 0.7) * sd[3], c(-0.8, 0.2, 1.0) * sd[4]),
  qv_start = c(rep(0.8, 4), rep(c(-0.6, 0.8), 3), -0.6, 0.4, 1.2),
  low = c(rep(0.3, 4), rep(c(-0.3, 0.3), 3), -0.5, 0, 0.5),
  high = c(rep(1.5, 4), rep(c(-1, 1), 3), -1.5, 0.3, 1.8))
# One start per run (the starts are run side by side): nlminb at 512 steps
# (or the steps given third), then -2 ln L at its optimum at 4096 steps and
# by Genz-Bretz at 1e-9.
steps <- if (length(args) > 2) as.numeric(args[3]) else 512
fast <- function(x) m2ll(x, Miwa(steps = steps))
which <- if (length(args) > 1) args[2] else if (length(args) && args[1] != "write") args[1] else names(starts)
# Sourced with define_only set (tests/fit/refs/ordgap500r_refs.R): the
# data and m2ll alone.
if (exists("define_only") && define_only) which <- character(0)
for (nm in which) {
  o <- nlminb(starts[[nm]], fast, control = list(eval.max = 2000, iter.max = 500))
  cat("start", nm, ": -2 ln L", sprintf("%.6f", o$objective), "conv", o$convergence, "\n")
  cat("start", nm, ": estimates L", sprintf("%.6f", o$par[1:4]), "\n")
  cat("start", nm, ": estimates T", sprintf("%.6f", o$par[5:13]), "\n")
  cat("start", nm, ": m2ll miwa4096", sprintf("%.6f", m2ll(o$par, Miwa(steps = 4096))), "\n")
  set.seed(1)
  cat("start", nm, ": m2ll genzbretz1e-9",
      sprintf("%.6f", m2ll(o$par, GenzBretz(maxpts = 1e7, abseps = 1e-9, releps = 0))), "\n")
}
