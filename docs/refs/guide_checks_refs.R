# Reference values of the numbers that docs/guide.md prints for its examples
# of random restarts (examples/mixture_2c_restarts.qv), degrees of freedom
# with an inequality constraint (constraint_ineq.qv), variable-length
# records of families of different sizes (sibs_vl.qv) and a job of records
# beside a contingency table (tables_records.qv); tests/docs/check_guide.sh
# holds Qv's report to the printed values, and each printed value to these
# references.
#
# Run (from this folder): Rscript guide_checks_refs.R > guide_checks_refs.txt
# It writes sibs_vl.dat into ../../examples/ (a fixed seed: the same file
# each run).  Tools: R 4.2 with Debian's r-cran-lavaan and r-cran-mvtnorm;
# stats::optim, nlminb, lm.
suppressMessages({ library(lavaan); library(mvtnorm) })
f8 <- function(x) formatC(x, digits = 8, format = "g")
say <- function(name, x) cat(sprintf("%-44s %s\n", name, f8(x)))
ex <- file.path("..", "..", "examples")

# ---- mixture_2c_restarts: the records of mixture_2c.dat.  The best try is
# the mixture's maximum (guide_more_refs.R, recomputed here); the tries that
# end with both components alike, or one of weight 0, fit a single bivariate
# normal, whose maximum has a closed form: n (p ln 2 pi + ln det S + p), S the
# covariance matrix with divisor n.
y <- as.matrix(read.table(file.path(ex, "mixture_2c.dat")))
n <- nrow(y); p <- ncol(y)
Sn <- cov(y) * (n - 1) / n
cat("== mixture_2c_restarts: one normal (closed form)\n")
say("-2 ln L, one bivariate normal", n * (p * log(2 * pi) + log(det(Sn)) + p))
say("mean 1", colMeans(y)[1]); say("mean 2", colMeans(y)[2]); say("variance 1 (divisor n)", Sn[1, 1]); say("covariance", Sn[2, 1])
say("variance 2", Sn[2, 2])
sym <- function(a, b, c) matrix(c(a, b, b, c), 2)
m2ll <- function(th) {
  w <- th[1]; V <- sym(th[6], th[7], th[8]); W <- sym(th[9], th[10], th[11])
  if (w <= 0 || w >= 1 || det(V) <= 0 || V[1, 1] <= 0 || det(W) <= 0 || W[1, 1] <= 0) return(1e10)
  -2 * sum(log(w * dmvnorm(y, th[2:3], V) + (1 - w) * dmvnorm(y, th[4:5], W)))
}
ctl <- list(maxit = 10000, reltol = 1e-15)
o <- optim(c(0.5, 0, 0, 2, 2, 1, 0, 1, 1, 0, 1), m2ll, method = "BFGS", control = ctl)
o <- optim(o$par, m2ll, method = "Nelder-Mead", control = ctl)
o <- optim(o$par, m2ll, method = "BFGS", control = ctl)
nl <- nlminb(o$par, m2ll, control = list(rel.tol = 1e-15, eval.max = 5000, iter.max = 5000))
th <- if (nl$objective < o$value) nl$par else o$par
cat("== mixture_2c_restarts: the mixture's maximum (optim, nlminb)\n")
say("-2 ln L (optim)", o$value); say("-2 ln L (nlminb)", nl$objective)
say("P 1 1", th[1]); say("M 1 1", th[2]); say("N 1 1", th[4]); say("W 2 1", th[10])

# ---- constraint_ineq: the CFA of cfa_hs9.qv with the visual-textual
# correlation held below 0.4 (lavaan counts only equality constraints in df).
v <- scan(file.path(ex, "hs9.cov"), skip = 1, quiet = TRUE)
S <- matrix(0, 9, 9); k <- 1
for (i in 1:9) for (j in 1:i) { S[i, j] <- v[k]; S[j, i] <- v[k]; k <- k + 1 }
dimnames(S) <- list(paste0("x", 1:9), paste0("x", 1:9))
cfa_r <- function(bound) cfa(paste0("vis =~ x1 + x2 + x3
                                     tex =~ x4 + x5 + x6
                                     spd =~ x7 + x8 + x9
                                     vis ~~ r*tex
                                     r < ", bound), sample.cov = S, sample.nobs = 301,
                             std.lv = TRUE, likelihood = "wishart")
fit <- cfa_r(0.4)
fm <- fitMeasures(fit, c("chisq", "df", "rmsea"))
pe <- parameterEstimates(fit)
est <- function(l, o, r) pe$est[pe$lhs == l & pe$op == o & pe$rhs == r]
cat("== constraint_ineq (lavaan cfa, std.lv, wishart, r < 0.4)\n")
say("chisq", fm["chisq"]); say("df (lavaan)", fm["df"])
say("df as Qv: 45 + 1 constraint - 21", 45 + 1 - 21)
say("AIC as Qv on 25 df", fm["chisq"] - 2 * 25); say("AIC as Qv on 24 df", fm["chisq"] - 2 * 24)
say("RMSEA, divisor N, 24 df", sqrt((fm["chisq"] - 24) / (301 * 24)))
say("RMSEA, divisor N, 25 df", sqrt((fm["chisq"] - 25) / (301 * 25)))
say("rmsea (lavaan, N - 1)", fm["rmsea"])
say("P 2 1 (vis-tex)", est("vis", "~~", "tex")); say("P 3 1 (vis-spd)", est("vis", "~~", "spd"))
say("L 1 1 (x1 on vis)", est("vis", "=~", "x1"))
fit9 <- cfa_r(0.9)
cat("== the same with r < 0.9 (not active at the solution)\n")
say("chisq", fitMeasures(fit9, "chisq")); say("df (lavaan)", fitMeasures(fit9, "df"))

# ---- sibs_vl: sibships of two or three, a common mean, variance and
# sibling covariance; lavaan's full-information ML on the wide records (the
# third sibling missing in families of two) is the same likelihood.
set.seed(52)
nf <- 120
size <- sample(2:3, nf, replace = TRUE, prob = c(0.6, 0.4))
R <- matrix(0.4, 3, 3); diag(R) <- 1
sib <- t(sapply(1:nf, function(i) round(10 + drop(rnorm(3) %*% chol(R * 4)), 2)))
sib[size == 2, 3] <- NA
writeLines(unlist(lapply(1:nf, function(i) { k <- size[i]; c(as.character(k), paste(1:k, collapse = " "),
  paste(formatC(sib[i, 1:k], format = "f", digits = 2), collapse = " ")) })), file.path(ex, "sibs_vl.dat"))
d <- as.data.frame(sib); names(d) <- c("s1", "s2", "s3")
fam <- lavaan("s1 ~~ v*s1\n s2 ~~ v*s2\n s3 ~~ v*s3\n s1 ~~ c*s2\n s1 ~~ c*s3\n s2 ~~ c*s3
               s1 ~ mu*1\n s2 ~ mu*1\n s3 ~ mu*1", data = d, missing = "ml")
cf <- coef(fam)
cat("== sibs_vl (lavaan, missing = \"ml\", equal variances, covariances, means)\n")
say("families", nf); say("families of three", sum(size == 3)); say("values", sum(size))
say("statistics: values + 6 + 3", sum(size) + 6 + 3)
say("-2 ln L", -2 * as.numeric(logLik(fam)))
say("variance (S 1 1)", cf[["v"]]); say("covariance (S 2 1)", cf[["c"]]); say("mean (M 1 1)", cf[["mu"]])

# ---- tables_records: defvar_reg.dat (closed form, as in guide_raw_refs.R)
# beside the 3 x 3 table of ctable_3x3.qv (its chi-squared against the
# saturated table, the bivariate normal likelihood maximised with mvtnorm).
dv <- read.table(file.path(ex, "defvar_reg.dat"))
ols <- lm(V1 ~ V2, data = dv)
nr <- nrow(dv); s2 <- sum(residuals(ols)^2) / nr
rec <- nr * (log(2 * pi * s2) + 1)
tab <- matrix(c(95, 42, 0, 69, 76, 24, 17, 43, 34), 3, byrow = TRUE)
cut3 <- function(t) c(-Inf, t, Inf)
t2ll <- function(th) {
  r <- th[1]; t1 <- cut3(th[2:3]); t2 <- cut3(th[4:5])
  if (abs(r) >= 1 || t1[2] >= t1[3] || t2[2] >= t2[3]) return(1e10)
  Rr <- matrix(c(1, r, r, 1), 2); s <- 0
  for (i in 1:3) for (j in 1:3) if (tab[i, j] > 0)
    s <- s + tab[i, j] * log(pmvnorm(c(t1[i], t2[j]), c(t1[i + 1], t2[j + 1]), corr = Rr, algorithm = Miwa(steps = 128))[1])
  -2 * s
}
ot <- optim(c(0.4, -0.4, 0.7, -0.1, 1), t2ll, method = "BFGS", control = list(reltol = 1e-14, maxit = 1000))
g2 <- ot$value + 2 * sum(ifelse(tab > 0, tab * log(tab / sum(tab)), 0))
cat("== tables_records (records' -2 ln L + the table's chi-squared)\n")
say("records: -2 ln L (closed form)", rec)
say("table: chi-squared (G2)", g2)
say("sum", rec + g2)
say("statistics: 405 + 8", 405 + 8); say("df: 413 - 8 parameters", 413 - 8)
