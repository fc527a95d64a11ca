# References of the record likelihoods in any units (tests/fit/vlfit_job_test.cpp,
# rawfit_job_test.cpp, density_job_test.cpp, novalue_job_test.cpp).  Run from
# tests/fit/refs (R 4.2 with mvtnorm and lavaan): writes the data files of
# tests/fit/records/ and prints the figures into records_refs.txt.
suppressMessages({ library(mvtnorm); library(lavaan) })
dir <- "../records"
f <- function(x) sprintf("%.10f", x)

# Records of J members, one common mean and one common variance (V I, M U):
# the closed form of the maximum, M the mean of every value, V the mean
# squared deviation (divisor N), -2 ln L = N (ln(2 pi V) + 1).
closed <- function(d) { m <- mean(d); v <- mean((d - m)^2); c(m, v, length(d) * (log(2 * pi * v) + 1)) }
write_recs <- function(name, d, fmt) writeLines(apply(d, 1, function(r) paste(sprintf(fmt, r), collapse = " ")), file.path(dir, name))
# p20.dat: 50 records of 20 proportions (sd about 0.03), as given.
p20 <- as.matrix(read.table(file.path(dir, "p20.dat")))
set.seed(20)
m10 <- matrix(round(rnorm(500, 0.5, 0.003), 6), 50, 10); write_recs("m10_sd003.dat", m10, "%.6f")
m70v <- matrix(round(rnorm(1400, 0, sqrt(9.6e8)), 1), 20, 70); write_recs("m70_var96e8.dat", m70v, "%.1f")
m70s <- matrix(round(rnorm(1400, 0, 3.1), 4), 20, 70); write_recs("m70_sd31.dat", m70s, "%.4f")
for (nm in c("p20", "m10", "m70v", "m70s")) {
  d <- get(nm); r <- closed(d)
  # The record log-densities at the maximum, written as the scripts give M and V (%.12g).
  M <- as.numeric(sprintf("%.12g", r[1])); V <- as.numeric(sprintf("%.12g", r[2]))
  lr <- apply(d, 1, function(y) dmvnorm(y, rep(M, length(y)), diag(V, length(y)), log = TRUE))
  cat(sprintf("RECORDS %s J %d N %d M %.12g V %.12g closed %s at_printed %s lnL_record [%.3f, %.3f]\n", nm, ncol(d), nrow(d),
              r[1], r[2], f(r[3]), f(-2 * sum(lr)), min(lr), max(lr)))
}

# The point beyond which a record of J members lies too far at the start
# values (error 97): P(chi2(J) > q) = 1e-32.
for (J in c(1, 2, 6, 8, 10, 20, 70)) cat(sprintf("FAR J %d q %.10f\n", J, qchisq(1e-32, J, lower.tail = FALSE)))
# Records at the edge, mean 0 and variance 1 (J members all at +sqrt(q/J)):
# q = 141.9 (inside) and 142.0 (beyond) for J = 1, 205.2 and 205.4 for J = 20.
# -2 ln L of the single record inside, and with one more record at 0.
for (x in list(c(1, 141.9), c(20, 205.2))) {
  J <- x[1]; q <- x[2]; y <- rep(sqrt(q / J), J)
  cat(sprintf("EDGE J %d q %.1f value %.10f -2lnL %s\n", J, q, sqrt(q / J), f(-2 * dmvnorm(y, rep(0, J), diag(J), log = TRUE))))
}
for (x in list(c(1, 142.0), c(20, 205.4))) cat(sprintf("BEYOND J %d q %.1f value %.10f\n", x[1], x[2], sqrt(x[2] / x[1])))

# Six variables x 10^k (six_make.R's data d0 ... d8.dat), means and variances
# at their ML estimates: -2 ln L there (the optimum).
X <- as.matrix(read.table(file.path(dir, "d0.dat")))
for (k in c(0, 5, 6, 7, 8)) {
  Y <- as.matrix(read.table(file.path(dir, sprintf("d%d.dat", k))))
  m <- colMeans(Y); v <- apply(Y, 2, function(z) mean((z - mean(z))^2))
  M <- as.numeric(sprintf("%.10g", m)); V <- as.numeric(sprintf("%.10g", v))
  cat(sprintf("SIX k %d optimum %s at_printed %s\n", k, f(sum(sapply(1:6, function(j) -2 * sum(dnorm(Y[, j], m[j], sqrt(v[j]), log = TRUE))))),
              f(sum(sapply(1:6, function(j) -2 * sum(dnorm(Y[, j], M[j], sqrt(V[j]), log = TRUE)))))))
}

# Five records of 8 variables of variance 1e-6 under N(0, 1e-6 I) (raw_small_units.qv).
Y <- rbind(c(-0.0006265, -0.0008205, 0.0015118, -0.0000449, 0.0009190, -0.0000561, 0.0013587, -0.0004150),
           c(0.0001836, 0.0004874, 0.0003898, -0.0000162, 0.0007821, -0.0001558, -0.0001028, -0.0003943),
           c(-0.0008356, 0.0007383, -0.0006212, 0.0009438, 0.0000746, -0.0014708, 0.0003877, -0.0000593),
           c(0.0015953, 0.0005758, -0.0022147, 0.0008212, -0.0019894, -0.0004782, -0.0000538, 0.0011000),
           c(0.0003295, -0.0003054, 0.0011249, 0.0005939, 0.0006198, 0.0004179, -0.0013771, 0.0007632))
cat(sprintf("SMALL_UNITS %s\n", f(-2 * sum(dmvnorm(Y, rep(0, 8), diag(1e-6, 8), log = TRUE)))))
# Two records, a pair and a single, at their means under variances 1e-21
# (the golden vl_penalty_tiny_constant_qvt): -2 ln L = sum of J ln(2 pi) + ln det.
cat(sprintf("TINY_CONSTANT %s\n", f(-2 * (dmvnorm(c(1, 1), c(1, 1), diag(1e-21, 2), log = TRUE) + dnorm(1, 1, sqrt(1e-21), log = TRUE)))))

# The three-factor CFA of the Holzinger-Swineford matrix times 225, as
# cfa_hs9_std.qv fits it (wishart likelihood, N = 301).
rd <- function(fn) { L <- readLines(fn)[-1]; v <- as.numeric(unlist(strsplit(trimws(paste(L, collapse = " ")), " +"))); S <- matrix(0, 9, 9); k <- 0
  for (i in 1:9) for (j in 1:i) { k <- k + 1; S[i, j] <- S[j, i] <- v[k] }; dimnames(S) <- list(paste0("x", 1:9), paste0("x", 1:9)); S }
fit <- cfa("vis =~ x1 + x2 + x3\n tex =~ x4 + x5 + x6\n spe =~ x7 + x8 + x9", sample.cov = rd(file.path(dir, "hs9_f15.cov")),
           sample.nobs = 301, likelihood = "wishart", std.lv = TRUE)
cat(sprintf("HS9_F15 chisq %s\n", f(fitMeasures(fit, "chisq"))))

# Sixty records at their mean and one more under variances out of the old
# floors' range (tests/fit/vlfit_job_test.cpp): 61 (ln 2 pi + ln v).
for (v in c(5e-41, 1e-200)) cat(sprintf("AT_MEAN v %g sixty_one %s one %s\n", v, f(61 * (log(2 * pi) + log(v))), f(log(2 * pi) + log(v))))
