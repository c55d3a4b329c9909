# The two commands of the README. Both install what is missing first (scripts/install-deps
# does nothing when every package is present).
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 10

.PHONY: run test build deps fuzz clean
# A bare `make` builds.
.DEFAULT_GOAL := build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-main $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# Builds the fuzz targets with clang's libFuzzer and runs each for FUZZ_SECONDS.
fuzz: deps
	@scripts/run-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
