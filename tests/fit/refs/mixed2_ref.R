d <- as.matrix(read.table("../scale/mixed2.dat")); n <- nrow(d); m <- colMeans(d); S <- crossprod(sweep(d, 2, m))/n
cat(sprintf("closed form (saturated): M %.2f %.8f  S11 %.6e S21 %.6f S22 %.6e  -2lnL %.4f\n", m[1], m[2], S[1,1], S[2,1], S[2,2],
  n * (2*log(2*pi) + log(det(S)) + 2)))
