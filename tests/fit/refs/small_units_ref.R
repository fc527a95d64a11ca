# Closed form for small_units.qv (and the same data times 100, uni_s3_km4_g1.dat): -2 ln L = N (ln(2 pi v) + 1), v the ML variance of the data file.
for (f in c("../scale/uni_s3_km6_g1.dat")) { x <- scan(f, quiet = TRUE); N <- length(x); v <- mean((x - mean(x))^2)
  cat(f, ": N", N, " mean", mean(x), " ML variance", v, " -2 ln L", N * (log(2 * pi * v) + 1), "\n") }
