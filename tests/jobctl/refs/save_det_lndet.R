# An observed matrix of condition about 1e11 (savefile_job_test.cpp): its
# log-determinant by LU (as the data reader's determinant) and by Cholesky (as
# the restore's check), and their difference against a tolerance of
# 1e-8 max(1, |ln det|).  Rscript save_det_lndet.R
S <- matrix(c(1, .5, 1.5, .5, 1, 1.5, 1.5, 1.5, 3.0000000001), 3)
a <- as.numeric(determinant(S)$modulus); b <- 2 * sum(log(diag(chol(S))))
cat(sprintf("LU %.10f  Cholesky %.10f  difference %.2e  tolerance %.2e  condition %.2e\n",
            a, b, a - b, 1e-8 * max(1, abs(b)), kappa(S, exact = TRUE)))
