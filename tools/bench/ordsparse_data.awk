# Writes the data file of the sparse ordinal benchmark: n records (default
# 600) of p binary items (default 40) of one factor, each record holding two
# items picked at random and "." for the others.  Item j has the loading
# l_j = 0.5 + 0.3 (j - 1) / (p - 1) and is cut at c_j = -0.2 + 0.4 (j - 1) /
# (p - 1): y_j* = l_j f + sqrt(1 - l_j^2) e_j, category 1 when y_j* >= c_j.
# The generator is the fixed linear congruential one of ord_data.awk (exact
# in double arithmetic), so that every machine writes the same file.
#   awk -v n=600 -v p=40 -f ordsparse_data.awk > ordsparse.dat
function u() { s = (s * 16807) % 2147483647; return s / 2147483647 }
function gauss(  a, b) { a = u(); b = u(); return sqrt(-2 * log(a)) * cos(6.283185307179586 * b) }
BEGIN {
  if (n == "") n = 600
  if (p == "") p = 40
  s = 20261212
  for (i = 1; i <= n; i++) {
    a = 1 + int(u() * p)
    do { b = 1 + int(u() * p) } while (b == a)
    f = gauss(); line = ""
    for (j = 1; j <= p; j++) {
      v = "."
      if (j == a || j == b) {
        l = 0.5 + 0.3 * (j - 1) / (p - 1)
        y = l * f + sqrt(1 - l * l) * gauss()
        v = y < -0.2 + 0.4 * (j - 1) / (p - 1) ? 0 : 1
      }
      line = line (j > 1 ? " " : "") v
    }
    print line
  }
}
