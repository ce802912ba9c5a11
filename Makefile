# make run   installs what is missing, builds, and starts Tessaro
# make test  installs what is missing, builds, and runs every test
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_WERROR=ON

.PHONY: all deps build run test test-large bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/app/tessaro ]; then $(BUILD)/app/tessaro; else $(BUILD)/cli/tessaro-split --help; fi

# Every test, then the untrusted-input tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 1200
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARO_WERROR=ON \
	      -DTESSARO_WITH_UI=OFF -DTESSARO_SANITIZE=address,undefined
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L sanitize --timeout 1200

bench: build
	bench/split-vs-copy

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
