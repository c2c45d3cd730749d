# make run: install what is missing, build, generate the assets, play.
# make test: the same set-up, then every test headlessly.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLIGHTCYCLE_WERROR=ON

PACKAGES := cmake g++ make pkg-config libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libimgui-dev \
	libstb-dev libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev xvfb xdotool x11-apps \
	imagemagick clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build assets run test clean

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

test: assets
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
