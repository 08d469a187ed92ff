# The front door: make run, make test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
SCALAR_BUILD ?= build-scalar
RELEASE_BUILD ?= build-release
JOBS       ?= $(shell nproc)
FILE       ?=
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60

CMAKE_CONFIG = cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=$(2) $(3) >/dev/null

.PHONY: build run test test-plain test-release test-scalar test-asan test-fuzz fuzz fuzz-build bench clean

build:
	@scripts/ensure-deps.sh
	@$(call CMAKE_CONFIG,$(BUILD),RelWithDebInfo,-DMURVANE_TESTS=OFF)
	@cmake --build $(BUILD) -j$(JOBS) --target murvane

run: build
	@$(BUILD)/src/murvane $(if $(FILE),"$(FILE)")

test:
	@scripts/ensure-deps.sh test
	@$(MAKE) --no-print-directory test-plain test-release test-scalar test-asan test-fuzz

test-plain:
	@echo "== build and test"
	@$(call CMAKE_CONFIG,$(BUILD),RelWithDebInfo,-DMURVANE_TESTS=ON)
	@cmake --build $(BUILD) -j$(JOBS)
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The program as the bench builds it, fully optimised: the optimiser's deeper
# look finds warnings that the other builds do not show.
test-release:
	@echo "== the program built for release"
	@$(call CMAKE_CONFIG,$(RELEASE_BUILD),Release,-DMURVANE_TESTS=OFF)
	@cmake --build $(RELEASE_BUILD) -j$(JOBS) --target murvane
	@$(RELEASE_BUILD)/src/murvane --version

# The plain loops of the presenter and the Unix text decoder, which stand
# beside their SSE2 (and AVX-512) code and which an x86-64 build never
# compiles otherwise: the console and buffer tests built with them, under the
# sanitizers.
test-scalar:
	@echo "== console and buffer tests with the plain loops in place of SSE2"
	@$(call CMAKE_CONFIG,$(SCALAR_BUILD),Debug,-DMURVANE_TESTS=ON -DMURVANE_SANITIZE=ON -DMURVANE_NO_SIMD=ON)
	@cmake --build $(SCALAR_BUILD) -j$(JOBS) --target console_tests buffer_tests
	@UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(SCALAR_BUILD)/tests/console_tests --gtest_brief=1
	@UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 $(SCALAR_BUILD)/tests/buffer_tests --gtest_brief=1

test-asan:
	@echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
	@$(call CMAKE_CONFIG,$(ASAN_BUILD),Debug,-DMURVANE_TESTS=ON -DMURVANE_SANITIZE=ON)
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# The libFuzzer targets, built with clang. make test runs each over its seed
# corpus only; make fuzz lets each search for FUZZ_SECONDS.
fuzz-build:
	@scripts/ensure-deps.sh fuzz
	@cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)

test-fuzz: fuzz-build
	@echo "== fuzz targets over their seed corpora"
	@fuzz/run.sh $(FUZZ_BUILD) corpus

fuzz: fuzz-build
	@echo "== fuzzing each target for $(FUZZ_SECONDS) s"
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The bench, in order: the test texts, the engine's own benchmarks, then the
# whole program beside vim, nano, fold and grep on a pty; one table at the end.
bench: BENCH_BUILD ?= build-bench
bench:
	@scripts/ensure-deps.sh bench
	@$(call CMAKE_CONFIG,$(BENCH_BUILD),Release,-DMURVANE_BENCH=ON -DMURVANE_TESTS=OFF)
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target murvane engine_bench reader_bench commands_bench
	@echo "== test texts"
	@python3 bench/bench_gen.py bench/data
	@echo "== engine"
	@$(BENCH_BUILD)/bench/reader_bench
	@bench/compare.sh $(BENCH_BUILD)
	@$(BENCH_BUILD)/bench/commands_bench
	@$(BENCH_BUILD)/bench/engine_bench bench/data \
	  --benchmark_out=$(BENCH_BUILD)/engine.json --benchmark_out_format=json
	@echo "== whole program, side by side"
	@python3 bench/bench_run.py --murvane $(BENCH_BUILD)/src/murvane --data bench/data \
	  --out $(BENCH_BUILD)/sides.json
	@python3 bench/bench_table.py $(BENCH_BUILD)/engine.json $(BENCH_BUILD)/sides.json \
	  | tee $(BENCH_BUILD)/bench-table.txt

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(SCALAR_BUILD) $(RELEASE_BUILD) build-bench build-fuzz

# Installing: the binary and the manual page, under PREFIX, inside DESTDIR
# when packaging. INSTALL_BIN names an already built binary to install
# instead of building one (the install test uses the one it has just built).
PREFIX      ?= /usr/local
DESTDIR     ?=
INSTALL_BIN ?=
BIN_DIR      = $(DESTDIR)$(PREFIX)/bin
MAN1_DIR     = $(DESTDIR)$(PREFIX)/share/man/man1
DEB_OUT     ?= out

.PHONY: install uninstall deb

install: $(if $(INSTALL_BIN),,build)
	install -d "$(BIN_DIR)" "$(MAN1_DIR)"
	install -m 0755 "$(or $(INSTALL_BIN),$(BUILD)/src/murvane)" "$(BIN_DIR)/murvane"
	install -m 0644 murvane.1 "$(MAN1_DIR)/murvane.1"

uninstall:
	rm -f "$(BIN_DIR)/murvane" "$(MAN1_DIR)/murvane.1"

# dpkg-buildpackage leaves its results beside the source tree; they are moved
# into DEB_OUT so that nothing lands outside the tree, then checked by lintian.
deb:
	@scripts/ensure-deps.sh deb
	dpkg-buildpackage -us -uc -b
	mkdir -p "$(DEB_OUT)"
	v=$$(dpkg-parsechangelog -S Version); a=$$(dpkg-architecture -qDEB_HOST_ARCH); \
	  mv ../murvane_$${v}_$${a}.deb ../murvane_$${v}_$${a}.buildinfo ../murvane_$${v}_$${a}.changes "$(DEB_OUT)"/ && \
	  { mv ../murvane-dbgsym_$${v}_$${a}.deb "$(DEB_OUT)"/ 2>/dev/null || true; } && \
	  lintian --fail-on error "$(DEB_OUT)"/murvane_$${v}_$${a}.changes && \
	  echo "Built $(DEB_OUT)/murvane_$${v}_$${a}.deb"
