# make run: install what is missing, build, generate the assets, play.
# make test: the same set-up, a check that every source file is formatted as .clang-format says,
#   then every test headlessly: the suite in $(BUILD), the suite again
#   under ASan + UBSan in $(ASAN_BUILD) (with a short soak), and the fuzzers for a bounded time in
#   $(FUZZ_BUILD) (clang). Each phase stops the run on failure; the last line is ctest's summary.
# make soak: an hour of random play under the sanitizers.
# make golden: record the golden replays' traces again, after a change of behaviour that is meant.
# make bench: the performance figures (start-up, memory, CPU per frame against a bare window, each
#   pass's share, allocations per frame); BENCH_BEFORE=DIR also measures the build copied to DIR.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIGHTCYCLE_WERROR=ON
FUZZ_SECONDS ?= 25
SOAK_MINUTES ?= 60

PACKAGES := cmake g++ make pkg-config libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libimgui-dev \
	libstb-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev xvfb xdotool x11-apps \
	imagemagick clang clang-format libclang-rt-14-dev libx11-dev python3 desktop-file-utils

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# The sanitizer runs stop on the first UBSan finding; ASan's options are set per test by CMake.
SANITIZER_ENV := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps build assets run test test-format test-main test-asan test-fuzz soak golden bench clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		$(SUDO) apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

assets: build
	$(BUILD)/lightcycle-assets $(BUILD)/assets

run: assets
	cd $(BUILD)/assets && ../lightcycle

# The format first (a second), the fuzzers (short, and their findings are the most telling),
# then the sanitizer suite, then the main suite, whose ctest summary closes the run.
test: test-format test-fuzz test-asan test-main

# Lists the files clang-format would change; fix them with clang-format -i.
test-format: deps
	find app game render image sound input platform tools tests bench fuzz \
		\( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

test-main: assets
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLIGHTCYCLE_WERROR=ON -DLIGHTCYCLE_SANITIZE=ON

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++

# The generated assets of the main build join the hand-made seeds.
test-fuzz: build $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_bmp fuzz_wav
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(BUILD)/staged-assets $(FUZZ_SECONDS)

soak: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target lightcycle-replay lightcycle-assets \
		lightcycle_keep_drivers
	LD_PRELOAD=$(abspath $(ASAN_BUILD))/liblightcycle_keep_drivers.so \
	ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=1:verify_asan_link_order=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/e2e/lsan.supp \
	SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
		python3 tools/soak/soak.py --replay $(ASAN_BUILD)/lightcycle-replay \
		--assets-tool $(ASAN_BUILD)/lightcycle-assets --minutes $(SOAK_MINUTES) --seed 1

golden: assets
	tests/replays/regenerate.sh $(BUILD)/lightcycle-replay $(BUILD)/assets

bench: build
	bench/run_benchmarks.sh $(BUILD) $(BENCH_BEFORE)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
