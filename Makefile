# make run   installs what is missing, builds, and starts Tessaro
# make test  installs what is missing, builds, and runs every test
# make deb   builds the Debian package in build-deb (checked by lintian)
# make fuzz  builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 60)
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
DEB_BUILD  ?= build-deb
FUZZ_SECONDS ?= 60
BENCH_ARGS ?=
JOBS       ?= $(shell nproc)
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_WERROR=ON

.PHONY: all deps build run test test-large bench fuzz deb clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/app/tessaro ]; then $(BUILD)/app/tessaro; else $(BUILD)/cli/tessaro-split --help; fi

# Every test, then the untrusted-input tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a minute when clang is there.
# Each ctest run is followed by the reasons for what it skipped, so that a machine that cannot run
# a test (no room, no mount namespace) says so; in CI (CI=true) such tests fail instead
# (tests/support/cannot_run.h), and a skip that is left makes the report fail the run.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 1200; \
	  status=$$?; tests/report-skips $(BUILD) || status=1; exit $$status
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_WERROR=ON \
	      -DTESSARO_WITH_UI=OFF -DTESSARO_SANITIZE=address,undefined
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L sanitize --timeout 1200; \
	  status=$$?; tests/report-skips $(ASAN_BUILD) || status=1; exit $$status
	FUZZ_OPTIONAL=1 tests/fuzz/run-fuzzers $(FUZZ_BUILD) 60

fuzz: deps
	tests/fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# make bench BENCH_ARGS="--huge --runs 3": the arguments of bench/split-vs-copy (see its --help)
bench: build
	bench/split-vs-copy $(BENCH_ARGS)

deb: deps
	JOBS=$(JOBS) scripts/make-deb $(DEB_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD) .cache/fixtures
