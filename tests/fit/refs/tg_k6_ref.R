# Reference for tg_k6.qv / tg_k5.qv: two-group one-factor model on CMatrices, loadings shared, group 2 factor variance P.
# chi-squared = sum_g (N_g - 1) (ln|Sigma_g| - ln|S_g| + tr(Sigma_g^-1 S_g) - p), fitted by nlminb from several starts
# on the matrices divided by 10^(2k) (chi-squared is invariant under this rescaling); and evaluated at Qv's estimates.
args <- commandArgs(TRUE); f <- if (length(args)) args[1] else "../scale/tg_k6.qv"
L <- readLines(f); p <- 4
cm <- grep("CMatrix", L); N <- as.numeric(sub(".*NObservations=", "", grep("NObservations", L, value = TRUE)))
rd <- function(i) { S <- matrix(0, p, p); for (r in 1:p) { v <- as.numeric(strsplit(trimws(L[i + r]), " +")[[1]]); S[r, 1:r] <- v; S[1:r, r] <- v }; S }
S1 <- rd(cm[1]); S2 <- rd(cm[2]); sc <- mean(diag(S1)); S1s <- S1 / sc; S2s <- S2 / sc
ml <- function(Sig, S, n) { R <- tryCatch(chol(Sig), error = function(e) NULL); if (is.null(R)) return(1e10); (n - 1) * (2 * sum(log(diag(R))) - determinant(S)$modulus + sum(diag(solve(Sig, S))) - p) }
chi <- function(t, A = S1s, B = S2s) { l <- t[1:4]; ml(tcrossprod(l) + diag(t[5:8]), A, N[1]) + ml(t[13] * tcrossprod(l) + diag(t[9:12]), B, N[2]) }
best <- Inf; set.seed(1)
for (r in 1:10) { s0 <- c(runif(4, .3, 1) * sqrt(diag(S1s)), runif(8, .2, .8) * c(diag(S1s), diag(S2s)), runif(1, .5, 2)); o <- nlminb(s0, chi); if (o$objective < best) { best <- o$objective; bp <- o$par } }
cat(f, ": reference chi-squared (10 nlminb starts):", best, "\n")
# Qv's start values (= its printed estimates but P) evaluated in the original units
st <- as.numeric(sub(" Start +(\\S+) .*", "\\1", grep("^ Start", L, value = TRUE)))
qvest <- c(st[1:4], st[5:8], st[9:12], 0.4428)
cat("chi-squared at Qv's printed estimates (large parameters at their starts, P 0.4428):", chi(qvest, S1, S2), "\n")
