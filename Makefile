# make run   installs what is missing, builds the three programs (qvt, qvh,
#            qvrun) and runs the bundled example script through qvt.
# make test  installs what is missing, builds everything (the programs, every
#            test and benchmark) in build-test/ (as build/, without
#            link-time optimisation), and runs every test; then runs
#            the whole suite again (but the source checks) in a build with
#            AddressSanitizer and UndefinedBehaviorSanitizer.
# make compare  installs NLopt (libnlopt-dev, a development tool only) and
#            compares NLSQP with E04UCF and NLopt's SLSQP on the published test problems.
# make bench  builds, then times whole qvt processes (a CFA fit, an empty
#            script, /bin/true) and, when R with lavaan is installed, lavaan's
#            cfa() on the same data; then a FIML fit of 10,000 records with
#            missing values against lavaan's cfa(missing = "ml"); then an
#            ordinal one-factor fit of 500 records, unsorted and sorted,
#            against its mvtnorm reference; then a sparse ordinal fit (600
#            records of 2 of 40 binary items) and the cost of its check of
#            positive definiteness; then each of these fits and a
#            93-parameter FIML fit with and without the check of a claimed
#            minimum (check_cost_bench); prints the ratios set as goals
#            (tools/bench/bench.sh).  BENCH_RUNS sets the runs per process,
#            FIML_RUNS those of the FIML fit, ORD_RUNS those of the ordinal fit,
#            CHECK_F30=0 leaves the 93-parameter fit out.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build programs run test test-asan compare bench clean

all: build

deps:
	@bash tools/install-deps.sh

# -O2 without debug information: the code of RelWithDebInfo (debug
# information changes no instruction), built in about two thirds of the time.
configure: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"

# Everything: the programs, the tests and the benchmarks.
build: configure
	cmake --build build -j $(JOBS)

# The three programs only; a first run need not wait for the tests.
programs: configure
	cmake --build build -j $(JOBS) --target qvt qvh qvrun

run: programs
	cd examples && ../build/bin/qvt < example.qv

# The tests' own build, build-test/: the code of build/ (-O2, the same
# IEEE settings) without link-time optimisation, which only speeds the
# programs up by a few per cent and cost CI minutes of fat objects and
# whole-program links.  build/ keeps it for the programs that are run and
# timed (make run, make bench).
test: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DQV_LTO=OFF
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan

# The source checks (CTest label tools) read only the sources and ran in
# the test build already, as did the save and restore of every example
# and script case (label saverestore: some hundred whole fits, minutes at
# -O0 with the sanitizers, where the saving and restoring code is already
# run by the job tests); the sanitizer build runs every other test.  It
# builds the tests without the precompiled header: at -O0 with the
# sanitizers the compiler's time goes into the test's own code, and loading
# the larger header (debug information) cost as much as it saved.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TEST_PCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) -LE '^(tools|saverestore)$$'

compare: deps
	@bash tools/install-deps.sh libnlopt-dev
	cmake -S . -B build-compare -DCMAKE_BUILD_TYPE=Release -DQV_COMPARE=ON
	cmake --build build-compare -j $(JOBS) --target nlsqp_compare
	build-compare/bin/nlsqp_compare

BENCH_RUNS ?= 200
bench: build
	bash tools/bench/bench.sh build/bin $(BENCH_RUNS)

clean:
	rm -rf build build-test build-asan build-compare
