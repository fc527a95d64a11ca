# References for rectangles far in one variable's tail and below (or above)
# the other's conditional mean, whose orthants cancel (tests/algebra/
# mvnsetup_test.cpp, Bvnrect.RectanglesBelowTheConditionalMeanFarInATail...),
# and for one-variable tails beyond 37.  R 4.x.  Output: far_box_refs.txt.
# The rectangle: R's integrate() of one variable's density times the other
# interval's conditional probability from the tail it lies in (rect_integral
# of tests/support/normal_tails.R), in both orders of integration.
options(digits = 17)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(here, "..", "..", "support", "normal_tails.R"))

cat("Rectangles (lo1, hi1, lo2, hi2, r): integral over X, (integral over Y):\n")
cases <- list(c(4, Inf, -0.3, 0.6, 0.9), c(4.5, Inf, -0.3, 0.6, 0.9), c(6.5, Inf, -0.3, 0.6, 0.8),
  c(-0.3, 0.6, 4.5, Inf, 0.9), c(-Inf, -4.5, -0.6, 0.3, 0.9), c(4.5, Inf, -0.6, 0.3, -0.9),
  c(4, 4.5, -0.3, 0.6, 0.9), c(10, Inf, -1, 1, 0.5), c(3, Inf, 0, 0.01, 0.95), c(8, 9, -20, 1, 0.6))
for (cs in cases) {
  a <- rect_integral(cs[1], cs[2], cs[3], cs[4], cs[5])
  b <- rect_integral(cs[3], cs[4], cs[1], cs[2], cs[5])
  cat(sprintf("  {%g, %g, %g, %g, %g, %.17g},  // %.17g\n", cs[1], cs[2], cs[3], cs[4], cs[5], a, b))
}
cat("Phi(z) beyond 37:\n")
for (z in c(-37, -37.5, -38)) cat(sprintf("  {%g, %.17g},\n", z, pnorm(z)))
