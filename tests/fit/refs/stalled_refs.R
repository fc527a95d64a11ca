# Two-group factor models (loadings shared, a factor variance P in group 2,
# residual variances in both; scripts newton/tg_s317_k1.qv and
# newton/tg_s529_km3.qv): the least chi-squared by maximum likelihood,
# (n - 1) (ln|E| - ln|S| + tr(S E^-1) - p) summed over the groups, from
# nlminb and BFGS from several starts on the matrices scaled to units of
# about 1 (chi-squared is free of units).
# Rscript stalled_refs.R (from tests/fit/refs)
least <- function(file) {
  L <- readLines(file); at <- grep("CMatrix", L); ns <- as.numeric(sub(".*NObservations=([0-9]+).*", "\\1", grep("NObservations", L, value = TRUE)))
  mats <- lapply(at, function(a) { v <- scan(text = L[(a + 1):(a + 4)], quiet = TRUE); S <- matrix(0, 4, 4)
    S[t(upper.tri(S, diag = TRUE))] <- 0; k <- 0; for (i in 1:4) for (j in 1:i) { k <- k + 1; S[i, j] <- v[k]; S[j, i] <- v[k] }; S })
  sc <- sqrt(mean(diag(mats[[1]]))); mats <- lapply(mats, function(S) S / sc^2)
  ml <- function(E, S, n) { if (any(eigen(E, TRUE, TRUE)$values <= 0)) return(1e10)
    (n - 1) * (log(det(E)) - log(det(S)) + sum(diag(S %*% solve(E))) - 4) }
  f <- function(p) { l <- p[1:4]; ml(l %o% l + diag(p[5:8]), mats[[1]], ns[1]) + ml(p[13] * l %o% l + diag(p[9:12]), mats[[2]], ns[2]) }
  d1 <- diag(mats[[1]]); d2 <- diag(mats[[2]])
  starts <- list(c(sqrt(d1) / 2, d1 / 2, d2 / 2, 1), c(sqrt(d1) / 3, d1 * .7, d2 * .7, 1.5), c(sqrt(d1) * .7, d1 / 3, d2 / 3, .7))
  best <- Inf
  for (s in starts) {
    o <- nlminb(s, f, control = list(iter.max = 2000, eval.max = 4000, rel.tol = 1e-14)); best <- min(best, o$objective)
    o <- optim(s, f, method = "BFGS", control = list(maxit = 5000, reltol = 1e-14)); best <- min(best, o$value)
  }
  best
}
for (s in c("tg_s317_k1", "tg_s529_km3"))
  cat(sprintf("%s least chi-squared %.6f\n", s, least(file.path("..", "newton", paste0(s, ".qv")))))
