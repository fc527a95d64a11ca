// The headers precompiled once for every test program (tests/CMakeLists.txt):
// GoogleTest and the standard headers most test files include.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
