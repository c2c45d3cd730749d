# make run: install what is missing, build the game and its asset generator (nothing else),
#   generate the assets, play. ARGS are handed to the game (make run ARGS=--fullscreen).
# make tools: the replay tool beside the game, for the README's recording and replay commands.
# make test: the same set-up, a check that every source file is formatted as .clang-format says,
#   then everything is built with warnings as errors and every test runs headlessly: the suite in
#   $(BUILD), the suite again under ASan + UBSan in $(ASAN_BUILD) (with a short soak), and the
#   fuzzers for a bounded time in $(FUZZ_BUILD) (clang), and the Debian package is built in
#   $(DEB_BUILD) and checked with lintian, and built again from two clones of the last commit
#   that must give the same bytes. Each phase stops the run on failure; the last line is ctest's
#   summary.
# make deb: the Debian package, in $(DEB_BUILD)/package/.
# make soak: an hour of random play under the sanitizers.
# make golden: record the golden replays' traces again, after a change of behaviour that is meant.
# make bench: the performance figures (start-up, memory, CPU per frame against a bare window, each
#   pass's share, allocations per frame, a recording's check); BENCH_BEFORE=DIR also measures the
#   build copied to DIR.
# Each build step prints one line; its full output goes to a log in the build folder, and is
# shown in full when the step fails.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
GENERATOR ?= -G Ninja
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# What a developer's build adds to the same folder.
TEST_FLAGS := -DBUILD_TESTING=ON -DLIGHTCYCLE_WERROR=ON
FUZZ_SECONDS ?= 25
SOAK_MINUTES ?= 60
ARGS ?=

# The network lab's programs: miniupnpd-iptables is the daemon alone (its service and debconf
# questions are in the package miniupnpd, which is not installed). The lab starts coturn and mosquitto itself, inside its own namespaces; where
# systemd runs, Debian also starts their stock services at install (coturn on 3478, mosquitto on
# loopback 1883), which the lab never uses and which hold none of its addresses.
PACKAGES := cmake g++ make pkg-config libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libimgui-dev \
	libstb-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev xvfb xdotool x11-apps \
	imagemagick clang clang-format libclang-rt-14-dev libx11-dev python3 desktop-file-utils \
	ninja-build libenet-dev libsodium-dev zlib1g-dev groff-base man-db \
	appstream lintian dpkg-dev libnice-dev libminiupnpc-dev libnatpmp-dev libmosquitto-dev \
	coturn mosquitto miniupnpd-iptables iptables

# The Debian package's build: its own folder, Release, the game in /usr/games, and Debian's
# hardening flags (fortified functions, a strong stack protector, full RELRO with -z now; PIE is
# the compiler's default) as dpkg-buildflags gives them to every package.
DEB_BUILD ?= build-deb
DEB_BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
DEB_CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	-DCMAKE_INSTALL_BINDIR=games -DLIGHTCYCLE_DEBIAN_PACKAGE=ON \
	-DCMAKE_CXX_FLAGS="$(shell $(DEB_BUILDFLAGS) CPPFLAGS) $(shell $(DEB_BUILDFLAGS) CXXFLAGS)" \
	-DCMAKE_EXE_LINKER_FLAGS="$(shell $(DEB_BUILDFLAGS) LDFLAGS)"

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# The sanitizer runs stop on the first UBSan finding; ASan's options are set per test by CMake.
SANITIZER_ENV := UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps deb game tools build assets run test test-format test-package test-main test-asan \
	test-fuzz soak golden bench clean
# The steps share build folders: one at a time, each with all cores.
.NOTPARALLEL:

all: build

# Runs a command with its output kept in LOG; a failure shows the whole log.
# $(call quietly,LOG,COMMAND)
quietly = mkdir -p $(dir $(1)) && if ! $(2) > $(1) 2>&1; then cat $(1); \
	echo "failed; the output above is kept in $(1)"; exit 1; fi

deps:
	@missing=$$(dpkg-query -W -f='$${db:Status-Abbrev} $${Package}\n' $(PACKAGES) 2>&1 | \
		awk '$$1 == "ii" { ok[$$2] = 1 } END { n = split("$(PACKAGES)", p, " "); \
		for (i = 1; i <= n; i++) if (!(p[i] in ok)) printf " %s", p[i] }'); \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		$(SUDO) apt-get update -qq && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# A folder configured by make run builds the game only; make test turns on the rest.
$(BUILD)/CMakeCache.txt: | deps
	@echo "Configuring $(BUILD)"
	@$(call quietly,$(BUILD)/logs/configure.log,cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS) -DBUILD_TESTING=OFF)

game: deps $(BUILD)/CMakeCache.txt
	@echo "Building the game and the asset generator"
	@$(call quietly,$(BUILD)/logs/build-game.log,cmake --build $(BUILD) -j $(JOBS) --target lightcycle lightcycle-assets)

tools: game
	@echo "Building the replay tool"
	@$(call quietly,$(BUILD)/logs/build-tools.log,cmake --build $(BUILD) -j $(JOBS) --target lightcycle-replay)

build: deps
	@echo "Configuring $(BUILD) for the tests"
	@$(call quietly,$(BUILD)/logs/configure-tests.log,cmake -S . -B $(BUILD) \
		$(if $(wildcard $(BUILD)/CMakeCache.txt),,$(GENERATOR) $(CMAKE_FLAGS)) $(TEST_FLAGS))
	@echo "Building everything in $(BUILD)"
	@$(call quietly,$(BUILD)/logs/build.log,cmake --build $(BUILD) -j $(JOBS))

assets: game
	@echo "Generating the images and sounds"
	@$(call quietly,$(BUILD)/logs/assets.log,$(BUILD)/lightcycle-assets $(BUILD)/assets)

run: assets
	@echo "Starting the game"
	@cd $(BUILD)/assets && ../lightcycle $(ARGS)

# The format first (a second), the fuzzers (short, and their findings are the most telling),
# then the sanitizer suite, then the main suite, whose ctest summary closes the run.
test: test-format test-fuzz test-package test-asan test-main

# Lists the files clang-format would change; fix them with clang-format -i.
test-format: deps
	find app net game render image sound input platform tools tests bench fuzz \
		\( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror

test-main: build assets
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt: | deps
	@echo "Configuring $(ASAN_BUILD)"
	@$(call quietly,$(ASAN_BUILD)/logs/configure.log,cmake -S . -B $(ASAN_BUILD) $(GENERATOR) \
		-DCMAKE_BUILD_TYPE=Debug $(TEST_FLAGS) -DLIGHTCYCLE_SANITIZE=ON)

test-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	@echo "Building everything in $(ASAN_BUILD)"
	@$(call quietly,$(ASAN_BUILD)/logs/build.log,cmake --build $(ASAN_BUILD) -j $(JOBS))
	cd $(ASAN_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt: | deps
	@echo "Configuring $(FUZZ_BUILD)"
	@$(call quietly,$(FUZZ_BUILD)/logs/configure.log,cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++)

# The generated assets of the main build join the hand-made seeds.
test-fuzz: build $(FUZZ_BUILD)/CMakeCache.txt
	@echo "Building the fuzzers in $(FUZZ_BUILD)"
	@$(call quietly,$(FUZZ_BUILD)/logs/build.log,cmake --build $(FUZZ_BUILD) -j $(JOBS) \
		--target fuzz_bmp fuzz_wav fuzz_script fuzz_net fuzz_controls)
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(BUILD)/staged-assets $(FUZZ_SECONDS)

soak: deps $(ASAN_BUILD)/CMakeCache.txt
	@echo "Building the replay tool in $(ASAN_BUILD)"
	@$(call quietly,$(ASAN_BUILD)/logs/build-soak.log,cmake --build $(ASAN_BUILD) -j $(JOBS) \
		--target lightcycle-replay lightcycle-assets lightcycle_keep_drivers)
	LD_PRELOAD=$(abspath $(ASAN_BUILD))/liblightcycle_keep_drivers.so \
	ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=1:verify_asan_link_order=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/e2e/lsan.supp \
	SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
		python3 tools/soak/soak.py --replay $(ASAN_BUILD)/lightcycle-replay \
		--assets-tool $(ASAN_BUILD)/lightcycle-assets --minutes $(SOAK_MINUTES) --seed 1

# The Debian package, in $(DEB_BUILD)/package/: the one .deb there, as its name holds the version
# and a build of another commit is another name. Its files are dated as the last commit; cpack
# gives the archive's own members the modes its umask gives them, so it packs under Debian's.
deb: deps
	@echo "Configuring $(DEB_BUILD) for the Debian package"
	@$(call quietly,$(DEB_BUILD)/logs/configure.log,cmake -S . -B $(DEB_BUILD) \
		$(if $(wildcard $(DEB_BUILD)/CMakeCache.txt),,$(GENERATOR)) $(DEB_CMAKE_FLAGS))
	@echo "Building the game and its tools in $(DEB_BUILD)"
	@$(call quietly,$(DEB_BUILD)/logs/build.log,cmake --build $(DEB_BUILD) -j $(JOBS))
	@echo "Packing the .deb into $(DEB_BUILD)/package/"
	@rm -f $(DEB_BUILD)/package/*.deb
	@$(call quietly,$(DEB_BUILD)/logs/cpack.log,(umask 022 && cpack --config $(DEB_BUILD)/CPackConfig.cmake))

# The package as a Debian archive would check it: lintian, hardening, stripped programs; then
# built from two clones of the last commit (about twice the time of make deb), the same bytes.
test-package: deb
	packaging/check_deb.sh $(DEB_BUILD)/package/lightcycle_*.deb
	packaging/check_reproducible.sh $(DEB_BUILD)/twice $(JOBS)

golden: build assets
	tests/replays/regenerate.sh $(BUILD)/lightcycle-replay $(BUILD)/assets

bench: build
	bench/run_benchmarks.sh $(BUILD) $(BENCH_BEFORE)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)
