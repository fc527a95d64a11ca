# Reference values of the numbers that docs/guide.md prints for its examples
# of mixtures, record selection, nested models, intervals on the fit
# statistics and the RMSEA of several groups with a constraint group
# (tests/docs/check_guide.sh holds Qv's report to the printed values, and
# each printed value to these references).
#
# Run (from this folder): Rscript guide_more_refs.R > guide_more_refs.txt
# It writes mixture_2c.dat and select_if.dat into ../../examples/ (fixed
# seeds: the same files each run).  Tools: R 4.2 with Debian's r-cran-lavaan
# and r-cran-mvtnorm; stats::optim, nlminb, uniroot, pchisq.
suppressMessages({ library(lavaan); library(mvtnorm) })
f8 <- function(x) formatC(x, digits = 8, format = "g")
say <- function(name, x) cat(sprintf("%-34s %s\n", name, f8(x)))
ex <- file.path("..", "..", "examples")
fmt <- function(v, digits) ifelse(is.na(v), ".", formatC(v, format = "f", digits = digits))

# ---- examples/mixture_2c.qv: two normal components of two variables,
# N = 400, weight 0.35 on the first.  The reference is the maximum of the
# mixture likelihood written out here: -2 sum_i ln(p f1(y_i) + (1 - p) f2(y_i)),
# f1, f2 bivariate normal densities (mvtnorm::dmvnorm), maximised by optim
# (BFGS, then Nelder-Mead and BFGS again from its point) and nlminb.
set.seed(41)
n <- 400
first <- runif(n) < 0.35
S1 <- matrix(c(1, 0.3, 0.3, 1), 2); S2 <- matrix(c(1.5, -0.4, -0.4, 0.8), 2)
y <- t(sapply(1:n, function(i)
  if (first[i]) c(0, 0) + drop(rnorm(2) %*% chol(S1)) else c(2.5, 1.5) + drop(rnorm(2) %*% chol(S2))))
y <- round(y, 3)
writeLines(apply(y, 1, function(r) paste(fmt(r, 3), collapse = " ")), file.path(ex, "mixture_2c.dat"))
# th: p, M (2), N (2), V (v11, v21, v22), W (w11, w21, w22)
sym <- function(a, b, c) matrix(c(a, b, b, c), 2)
m2ll <- function(th) {
  p <- th[1]; V <- sym(th[6], th[7], th[8]); W <- sym(th[9], th[10], th[11])
  if (p <= 0 || p >= 1 || det(V) <= 0 || V[1, 1] <= 0 || det(W) <= 0 || W[1, 1] <= 0) return(1e10)
  -2 * sum(log(p * dmvnorm(y, th[2:3], V) + (1 - p) * dmvnorm(y, th[4:5], W)))
}
th0 <- c(0.5, 0, 0, 2, 2, 1, 0, 1, 1, 0, 1)
ctl <- list(maxit = 10000, reltol = 1e-15)
o <- optim(th0, m2ll, method = "BFGS", control = ctl)
o <- optim(o$par, m2ll, method = "Nelder-Mead", control = ctl)
o <- optim(o$par, m2ll, method = "BFGS", control = ctl)
nl <- nlminb(o$par, m2ll, control = list(rel.tol = 1e-15, eval.max = 5000, iter.max = 5000))
th <- if (nl$objective < o$value) nl$par else o$par
cat("== mixture_2c (the mixture -2 ln L above, optim and nlminb)\n")
say("cases drawn from component 1", sum(first))
say("-2 ln L (optim)", o$value); say("-2 ln L (nlminb)", nl$objective)
say("statistics: 800 values + 3 + 2", 2 * n + 3 + 2)
say("P 1 1 (weight of component 1)", th[1])
say("M 1 1", th[2]); say("M 1 2", th[3]); say("N 1 1", th[4]); say("N 1 2", th[5])
say("V 1 1", th[6]); say("V 2 1", th[7]); say("V 2 2", th[8])
say("W 1 1", th[9]); say("W 2 1", th[10]); say("W 2 2", th[11])
# The same function with the weights free and unnormalised (w1, w2 in place
# of p, 1 - p) has no minimum: multiplying both by c lowers it by 2 n ln c.
say("-2 ln L, weights times 10", m2ll(th) - 2 * n * log(10))

# ---- examples/select_if.qv: y, sex and x for 240 cases; sex and x have
# missing values.  The model, fitted to the cases with sex = 1 and x present,
# is the regression of y on x: its maximum likelihood is the least-squares
# line with variance RSS / n (closed form).
set.seed(42)
n <- 240
sex <- sample(1:2, n, replace = TRUE)
x <- round(rnorm(n), 3)
yv <- round(ifelse(sex == 1, 1 + 0.5 * x, 0.5 + 0.8 * x) + rnorm(n, sd = 0.7), 3)
sex[sample(n, 7)] <- NA
x[sample(n, 6)] <- NA
writeLines(paste(fmt(yv, 3), ifelse(is.na(sex), ".", sex), fmt(x, 3)), file.path(ex, "select_if.dat"))
keep <- !is.na(sex) & sex == 1
use <- keep & !is.na(x)
ols <- lm(yv[use] ~ x[use])
n1 <- sum(use)
s2 <- sum(residuals(ols)^2) / n1
cat("== select_if (closed form: least squares on the cases kept)\n")
say("records read", n); say("sex missing", sum(is.na(sex))); say("x missing", sum(is.na(x)))
say("records with sex = 1", sum(keep))
say("values in them (y, sex, x)", sum(keep) * 2 + sum(!is.na(x[keep])))
say("of these, x present", n1)
say("values in them (y, x)", 2 * n1)
say("b0", coef(ols)[[1]]); say("b1", coef(ols)[[2]]); say("residual variance", s2)
say("-2 ln L", n1 * (log(2 * pi * s2) + 1))
say("statistics: 2 n + 3 + 2", 2 * n1 + 5)
say("df: statistics - 3", 2 * n1 + 5 - 3)

# ---- examples/ace_nested.qv: the ACE model (job 1, kept as the fuller
# model) and the AE model (job 2) of examples/ace_twins.qv; the difference
# of their chi-squared values and its probability.
mz <- matrix(c(1.10, 0.68, 0.68, 1.05), 2, dimnames = list(c("t1", "t2"), c("t1", "t2")))
dz <- matrix(c(1.02, 0.40, 0.40, 1.12), 2, dimnames = list(c("t1", "t2"), c("t1", "t2")))
ace_model <- function(c = "c") paste0("
  A1 =~ c(a, a)*t1\n  A2 =~ c(a, a)*t2
  C1 =~ c(", c, ",", c, ")*t1\n  C2 =~ c(", c, ",", c, ")*t2
  E1 =~ c(e, e)*t1\n  E2 =~ c(e, e)*t2
  A1 ~~ c(1, 0.5)*A2\n  C1 ~~ c(1, 1)*C2
  t1 ~~ 0*t1\n  t2 ~~ 0*t2\n")
twin_fit <- function(model)
  lavaan(model, sample.cov = list(mz, dz), sample.nobs = list(120, 110), likelihood = "wishart",
         se = "none", auto.var = TRUE, std.lv = TRUE, orthogonal = TRUE, auto.fix.first = FALSE)
ace <- fitMeasures(twin_fit(ace_model()), c("chisq", "df"))
ae <- fitMeasures(twin_fit(ace_model("0")), c("chisq", "df"))
cat("== ace_nested (lavaan, two groups, wishart; pchisq)\n")
say("ACE chisq", ace[["chisq"]]); say("ACE df", ace[["df"]])
say("AE chisq", ae[["chisq"]]); say("AE df", ae[["df"]])
say("difference", ae[["chisq"]] - ace[["chisq"]]); say("difference df", ae[["df"]] - ace[["df"]])
say("p = pchisq(upper tail)", pchisq(ae[["chisq"]] - ace[["chisq"]], ae[["df"]] - ace[["df"]], lower.tail = FALSE))
say("difference - 2 df", ae[["chisq"]] - ace[["chisq"]] - 2 * (ae[["df"]] - ace[["df"]]))

# ---- examples/cfa_hs9_ci.qv: the CFA of cfa_hs9.qv with 90% intervals on
# the fit statistics.  The bounds b on the non-centrality solve
# pchisq(chisq, df, ncp = b) = 0.95 (lower) and 0.05 (upper); a bound b
# stands for a fit of b + df: AIC b - df, RMSEA sqrt(b / (N df)).
v <- scan(file.path(ex, "hs9.cov"), skip = 1, quiet = TRUE)
S <- matrix(0, 9, 9); k <- 1
for (i in 1:9) for (j in 1:i) { S[i, j] <- v[k]; S[j, i] <- v[k]; k <- k + 1 }
x9 <- paste0("x", 1:9)
dimnames(S) <- list(x9, x9)
hs3 <- "vis =~ x1 + x2 + x3
        tex =~ x4 + x5 + x6
        spd =~ x7 + x8 + x9"
fit <- cfa(hs3, sample.cov = S, sample.nobs = 301, std.lv = TRUE, likelihood = "wishart")
chi <- fitMeasures(fit, "chisq")[[1]]; df <- fitMeasures(fit, "df")[[1]]
ncp <- function(target) uniroot(function(b) pchisq(chi, df, ncp = b) - target, c(0, 500), tol = 1e-12)$root
lo <- ncp(0.95); hi <- ncp(0.05)
cat("== cfa_hs9_ci (lavaan chisq; pchisq with ncp, uniroot)\n")
say("chisq", chi); say("df", df)
say("ncp lower (P = .95)", lo); say("ncp upper (P = .05)", hi)
say("AIC lower: b - df", lo - df); say("AIC upper", hi - df)
say("RMSEA lower: sqrt(b/(N df))", sqrt(lo / (301 * df))); say("RMSEA upper", sqrt(hi / (301 * df)))
say("RMSEA point", sqrt((chi - df) / (301 * df)))

# ---- examples/cfa_2schools_con.qv: the CFA of cfa_2schools.qv with the
# variance of the visual factor equal in both schools, held by a constraint
# group.  lavaan gives the two groups one label for it (the same model, one
# parameter fewer, the same df); each school's share of chi-squared is
# (N_g - 1) F_ML at lavaan's estimates, and Qv's RMSEA is the mean of
# sqrt((share - df_g) / (N_g df_g)), df_g = c_g + K - q c_g / S.
hs <- HolzingerSwineford1939
read_low <- function(file) {
  v <- scan(file.path(ex, file), skip = 1, quiet = TRUE)
  S <- matrix(0, 9, 9); k <- 1
  for (i in 1:9) for (j in 1:i) { S[i, j] <- v[k]; S[j, i] <- v[k]; k <- k + 1 }
  dimnames(S) <- list(x9, x9); S
}
S2 <- list(read_low("hs9_pasteur.cov"), read_low("hs9_grant.cov"))
n2 <- c(sum(hs$school == "Pasteur"), sum(hs$school == "Grant-White"))
mg <- cfa("vis =~ x1 + x2 + x3
           tex =~ x4 + x5 + x6
           spd =~ x7 + x8 + x9
           vis ~~ c(v, v)*vis", sample.cov = S2, sample.nobs = as.list(n2),
          group.equal = "loadings", likelihood = "wishart")
fm <- fitMeasures(mg, c("chisq", "df", "npar"))
Fg <- sapply(1:2, function(g) {
  Sig <- fitted(mg)[[g]]$cov[x9, x9]
  (n2[g] - 1) * (log(det(Sig)) - log(det(S2[[g]])) + sum(diag(solve(Sig, S2[[g]]))) - 9)
})
q <- 36; K <- 1; cg <- 45; S <- 90   # Qv's count: 36 parameters and 1 constraint
dfg <- cg + K - q * cg / S
rm_g <- sqrt(pmax(Fg - dfg, 0) / (n2 * dfg))
pe <- parameterEstimates(mg)
cat("== cfa_2schools_con (lavaan cfa, two groups, loadings and visual variance equal, wishart)\n")
say("chisq", fm[["chisq"]]); say("df", fm[["df"]]); say("npar (lavaan)", fm[["npar"]])
say("df as Qv: 90 + 1 - 36", S + K - q)
say("chisq share Pasteur", Fg[1]); say("chisq share Grant-White", Fg[2])
say("group df: 45 + 1 - 36 x 45 / 90", dfg)
say("RMSEA Pasteur", rm_g[1]); say("RMSEA Grant-White", rm_g[2])
say("RMSEA as Qv (mean)", mean(rm_g))
say("P 1 1 (visual variance, both)", pe$est[pe$lhs == "vis" & pe$op == "~~" & pe$rhs == "vis" & pe$group == 1])
say("L 2 1 (x2 on vis)", pe$est[pe$lhs == "vis" & pe$op == "=~" & pe$rhs == "x2" & pe$group == 1])
say("P 2 2 Grant-White (textual)", pe$est[pe$lhs == "tex" & pe$op == "~~" & pe$rhs == "tex" & pe$group == 2])
# The same restriction by one parameter for both variances (no constraint
# group): K = 0 and q = 35, df_g = 45 - 35 x 45 / 90 = 27.5.
dfe <- cg - 35 * cg / S
say("group df, equated: 45 - 35 x 45 / 90", dfe)
say("RMSEA as Qv, equated", mean(sqrt(pmax(Fg - dfe, 0) / (n2 * dfe))))
