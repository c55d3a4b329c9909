# The two commands of the README. Both install what is missing first (scripts/install-deps
# does nothing when every package is present).
BUILD ?= build
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
# Many tests spend their time waiting on a child program, a server or a timer: two more than
# the cores keeps the cores busy meanwhile.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 2 )))
FUZZ_SECONDS ?= 10
# `make install` puts the program in the user's own folders; PREFIX=/usr/local for everyone.
PREFIX ?= $(HOME)/.local

.PHONY: run test build deps fuzz clean install uninstall deb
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
	@ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) --timeout 300

# DESTDIR, when set, is put in front of every installed path (for staging).
install: build
	@scripts/install-weather $(BUILD) "$(PREFIX)"

uninstall:
	@scripts/uninstall-weather "$(PREFIX)"

# The Debian package (program folder under /usr/lib/orlek-weather), checked with lintian.
deb: build
	@scripts/make-deb $(BUILD)

# Builds the fuzz targets with clang's libFuzzer and runs each for FUZZ_SECONDS.
fuzz: deps
	@scripts/run-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
