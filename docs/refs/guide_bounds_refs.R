# Reference values of the numbers that docs/guide.md prints for its example
# of the default bounds, examples/default_bounds.qv: one factor for three
# reaction times, in milliseconds and in tenths of a second
# (tests/docs/check_guide.sh holds Qv's report to the printed values, and
# each printed value to these references).
#
# Run (from this folder): Rscript guide_bounds_refs.R > guide_bounds_refs.txt
# Tools: base R (stats::nlminb, optim).
f8 <- function(x) formatC(x, digits = 8, format = "g")
say <- function(name, x) cat(sprintf("%-40s %s\n", name, f8(x)))

S <- matrix(c(22500, 9000, 8000,
               9000, 19600, 7500,
               8000, 7500, 25600), 3)
N <- 150
p <- 3
# The ML chi-squared of section 5.2: (N - 1)[ln det Sigma - ln det S + tr(Sigma^-1 S) - p].
chisq <- function(Sig, S) (N - 1) * (log(det(Sig)) - log(det(S)) + sum(diag(solve(Sig, S))) - p)
model <- function(th) th[1:3] %*% t(th[1:3]) + diag(th[4:6])

# The model is exactly identified: closed forms.
closed <- function(S) {
  l <- c(sqrt(S[1, 2] * S[1, 3] / S[2, 3]), sqrt(S[1, 2] * S[2, 3] / S[1, 3]), sqrt(S[1, 3] * S[2, 3] / S[1, 2]))
  c(l, diag(S) - l^2)
}
cat("== closed form, milliseconds (job 2: chi-squared 0)\n")
th <- closed(S)
say("F 1 1 = sqrt(s12 s13 / s23)", th[1])
say("F 2 1", th[2])
say("F 3 1", th[3])
say("E 1 1 = s11 - F 1 1^2", th[4])
say("E 2 2", th[5])
say("E 3 3", th[6])
say("chi-squared at the closed form", chisq(model(th), S))

cat("== closed form, tenths of a second (S / 10000; job 3)\n")
th10 <- closed(S / 10000)
say("F 1 1", th10[1])
say("F 3 1", th10[3])
say("E 1 1", th10[4])
say("E 3 3", th10[6])

# Job 1: the same function minimised with every parameter within -10000 and
# +10000 (nlminb's box), from Qv's start values with E moved onto the bound,
# and again with E held at 10000 and only F free (optim, BFGS).
cat("== milliseconds, parameters within -10000 and +10000 (job 1)\n")
f <- function(th) chisq(model(th), S)
r <- nlminb(c(100, 100, 100, 10000, 10000, 10000), f, lower = -10000, upper = 10000,
            control = list(rel.tol = 1e-14, x.tol = 1e-12, eval.max = 5000, iter.max = 5000))
say("chi-squared (nlminb, box)", r$objective)
say("E 1 1", r$par[4])
say("E 2 2", r$par[5])
say("E 3 3", r$par[6])
say("F 1 1", r$par[1])
say("F 2 1", r$par[2])
say("F 3 1", r$par[3])
g <- function(l) chisq(model(c(l, 10000, 10000, 10000)), S)
o <- optim(c(100, 100, 100), g, method = "BFGS", control = list(reltol = 1e-14, maxit = 1000))
say("chi-squared, E = 10000 (optim)", o$value)
say("F 1 1, E = 10000 (optim)", o$par[1])
