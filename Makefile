# The front door: make run, make test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
FILE       ?=

CMAKE_CONFIG = cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=$(2) $(3) >/dev/null

.PHONY: build run test test-plain test-asan clean

build:
	@scripts/ensure-deps.sh
	@$(call CMAKE_CONFIG,$(BUILD),RelWithDebInfo,-DMURVANE_TESTS=OFF)
	@cmake --build $(BUILD) -j$(JOBS) --target murvane

run: build
	@$(BUILD)/src/murvane $(if $(FILE),"$(FILE)")

test:
	@scripts/ensure-deps.sh test
	@$(MAKE) --no-print-directory test-plain test-asan

test-plain:
	@echo "== build and test"
	@$(call CMAKE_CONFIG,$(BUILD),RelWithDebInfo,-DMURVANE_TESTS=ON)
	@cmake --build $(BUILD) -j$(JOBS)
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan:
	@echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
	@$(call CMAKE_CONFIG,$(ASAN_BUILD),Debug,-DMURVANE_TESTS=ON -DMURVANE_SANITIZE=ON)
	@cmake --build $(ASAN_BUILD) -j$(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench build-fuzz
