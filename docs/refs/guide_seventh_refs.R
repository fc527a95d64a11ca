# Reference values of the numbers that docs/guide.md prints for the examples
# added in its seventh edition: a model saved and restored
# (examples/save_cfa.qv, examples/restore_cfa.qv), a missing-value code left
# undeclared and declared (examples/missing_code.qv), and NGroups=1 on a job
# of two groups (examples/ngroups_one.qv).
#
# Run (from this folder): Rscript guide_seventh_refs.R > guide_seventh_refs.txt
# Tools: R 4.2 with Debian's r-cran-lavaan (0.6.x); likelihood = "wishart"
# for the covariance fits (lavaan's chi-squared is then (N - 1) F_ML, Qv's
# convention), likelihood "normal" with missing = "ml" for the records.
suppressMessages(library(lavaan))
f8 <- function(x) formatC(x, digits = 8, format = "g")
say <- function(name, x) cat(sprintf("%-40s %s\n", name, f8(x)))
ex <- file.path("..", "..", "examples")
x9 <- paste0("x", 1:9)
read_low <- function(file) {
  v <- scan(file.path(ex, file), skip = 1, quiet = TRUE)
  S <- matrix(0, 9, 9); k <- 1
  for (i in 1:9) for (j in 1:i) { S[i, j] <- v[k]; S[j, i] <- v[k]; k <- k + 1 }
  dimnames(S) <- list(x9, x9); S
}

# ---- examples/save_cfa.qv: the CFA of cfa_hs9.qv, fitted and saved
S <- read_low("hs9.cov")
cfa3 <- "vis =~ x1 + x2 + x3
         tex =~ x4 + x5 + x6
         spd =~ x7 + x8 + x9"
fit <- cfa(cfa3, sample.cov = S, sample.nobs = 301, std.lv = TRUE, likelihood = "wishart")
fm <- fitMeasures(fit, c("chisq", "df"))
cat("== save_cfa (lavaan cfa, std.lv, wishart)\n")
say("chisq", fm["chisq"]); say("df", fm["df"])

# ---- examples/restore_cfa.qv: the saved model restored, with a residual
# covariance of x7 and x8 added (W 8 7)
fit78 <- cfa(paste(cfa3, "\n x7 ~~ x8"), sample.cov = S, sample.nobs = 301,
             std.lv = TRUE, likelihood = "wishart")
fm78 <- fitMeasures(fit78, c("chisq", "df"))
pe78 <- parameterEstimates(fit78)
est78 <- function(l, o, r) pe78$est[pe78$lhs == l & pe78$op == o & pe78$rhs == r]
cat("== restore_cfa (lavaan cfa with x7 ~~ x8, std.lv, wishart)\n")
say("chisq", fm78["chisq"]); say("df", fm78["df"])
say("W 8 7 (x7 ~~ x8)", est78("x7", "~~", "x8"))
say("L 7 3 (x7 on spd)", est78("spd", "=~", "x7"))

# ---- examples/missing_code.qv: twelve records of x and y, y written -9 in
# records 4 and 9
d <- data.frame(x = c(14.6, 7.6, 8.6, 9.2, 8.1, 8.1, 11.5, 9.8, 10.3, 14.4, 10.7, 15.4),
                y = c(15.5, 8.9, 11.4, -9, 7.8, 8.5, 10.9, 11.1, -9, 13.5, 12.0, 11.6))
n <- nrow(d)
# Job 1: -9 taken for a value; the saturated model's ML estimates are the
# means and the covariance matrix with divisor n (closed form).
m1 <- colMeans(d)
C1 <- crossprod(scale(as.matrix(d), scale = FALSE)) / n
cat("== missing_code job 1 (-9 read as a value: closed form, divisor n)\n")
say("mean x (M 1 1)", m1[["x"]]); say("mean y (M 1 2)", m1[["y"]])
say("var y", C1[2, 2])
say("-2 ln L", n * (2 * log(2 * pi) + log(det(C1)) + 2))
# Job 2: -9 missing; FIML of the saturated model (lavaan, missing = "ml").
d2 <- d; d2$y[d2$y == -9] <- NA
sat <- sem("x ~~ y", data = d2, missing = "ml", meanstructure = TRUE, likelihood = "normal")
pe <- parameterEstimates(sat)
cat("== missing_code job 2 (Missing=-9: lavaan sem, saturated, missing = \"ml\")\n")
say("mean x (M 1 1)", pe$est[pe$lhs == "x" & pe$op == "~1"])
say("mean y (M 1 2)", pe$est[pe$lhs == "y" & pe$op == "~1"])
say("var y", pe$est[pe$lhs == "y" & pe$op == "~~" & pe$rhs == "y"])
say("-2 ln L", -2 * as.numeric(logLik(sat)))
say("values present + 2 + 3", sum(!is.na(d2)) + 2 + 3)

# ---- examples/ngroups_one.qv: the first school of cfa_2schools.qv fitted
# alone (the first test of each factor fixes its scale)
Sp <- read_low("hs9_pasteur.cov")
one <- cfa(cfa3, sample.cov = Sp, sample.nobs = 156, likelihood = "wishart")
fm1 <- fitMeasures(one, c("chisq", "df"))
pe1 <- parameterEstimates(one)
cat("== ngroups_one job 1 (lavaan cfa, Pasteur school alone, markers, wishart)\n")
say("chisq", fm1["chisq"]); say("df", fm1["df"])
say("L 2 1 (x2 on vis)", pe1$est[pe1$lhs == "vis" & pe1$op == "=~" & pe1$rhs == "x2"])
say("L 9 3 (x9 on spd)", pe1$est[pe1$lhs == "spd" & pe1$op == "=~" & pe1$rhs == "x9"])
