# Tessaline: `make run` to play, `make test` to test. See README.md.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Generating the LV2 manifest loads the plug-in, which needs a display.
XVFB := $(if $(DISPLAY),,xvfb-run -a)

.PHONY: all setup configure build test install run bench clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS); fi

build: configure
	@$(XVFB) cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

install: build
	@bash scripts/install-plugins.sh $(BUILD_DIR)

run: install
	@bash scripts/run.sh $(BUILD_DIR)

bench: build
	@bash scripts/bench.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
