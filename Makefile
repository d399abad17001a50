# Tessaline: `make run` to play, `make test` to test. See README.md.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Generating the LV2 manifest loads the plug-in, which needs a display.
XVFB := $(if $(DISPLAY),,xvfb-run -a)

# The sanitizer build (ASan + UBSan, clang) with the fuzz targets, in a folder of its own.
ASAN_DIR ?= build-asan
# The tests start the command-line tools too, so those are built with them.
ASAN_TARGETS := tessaline_tests $(patsubst tools/%.cpp,tessaline-%,$(wildcard tools/*.cpp)) \
  fuzz-state fuzz-preset fuzz-scl fuzz-kbm fuzz-native fuzz-midi fuzz-events
FUZZ_SECONDS ?= 60
# Debian installs llvm-symbolizer beside clang, not on PATH; without it reports have no line numbers.
ASAN_ENV = ASAN_SYMBOLIZER_PATH=$(dir $(realpath $(shell command -v clang)))llvm-symbolizer \
  ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1 UBSAN_OPTIONS=print_stacktrace=1

# ThreadSanitizer (clang) in a folder of its own: the suite's tests that run threads against each other.
TSAN_DIR ?= build-tsan
TSAN_TARGETS := tessaline_tests $(patsubst tools/%.cpp,tessaline-%,$(wildcard tools/*.cpp))
# Every test that starts threads of its own or drives the processor while another thread works on it.
TSAN_TESTS ?= TuningChangeQueue|TuningService|RealTimeSafety|ClickFreeNotes|PluginState|ProcessorAssembly|ProcessorFrame|BankCache|PresetManagerTest|Soak|TuningEngine|EnabledIntervalSet|TessalineSynthesiser|PitchExpression
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:history_size=4 \
  TSAN_SYMBOLIZER_PATH=$(dir $(realpath $(shell command -v clang)))llvm-symbolizer

# Debug with JUCE's assertions fatal, in a folder of its own.
DEBUG_DIR ?= build-debug
DEBUG_TARGETS := tessaline_tests $(patsubst tools/%.cpp,tessaline-%,$(wildcard tools/*.cpp))

# The soak: an hour of audio by default (`make soak`); the suite renders two minutes of it.
SOAK_MINUTES ?= 60

.PHONY: all setup configure build validators test install run bench clean configure-asan build-asan check-asan fuzz \
  configure-tsan build-tsan check-tsan configure-debug build-debug check-debug soak check-all

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS); fi

build: configure
	@$(XVFB) cmake --build $(BUILD_DIR) --parallel $(JOBS)

# pluginval and Steinberg's VST3 validator, built once per machine into the cache beside JUCE.
validators: setup
	@JOBS=$(JOBS) bash scripts/build-validators.sh

# The editor's end-to-end run says how fast the page answered and where its screenshot is.
test: build validators
	@cd $(BUILD_DIR) && status=0; ctest --output-on-failure --parallel $(JOBS) || status=$$?; \
	  grep -h "^editor end-to-end:" Testing/Temporary/LastTest.log 2>/dev/null || true; exit $$status

install: build
	@bash scripts/install-plugins.sh $(BUILD_DIR)

run: install
	@bash scripts/run.sh $(BUILD_DIR)

bench: build
	@bash scripts/bench.sh $(BUILD_DIR)

configure-asan: setup
	@if [ ! -f $(ASAN_DIR)/build.ninja ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTESSALINE_SANITIZE=ON $(CMAKE_ARGS); fi

# Only what the tests and the fuzz targets need: no plug-in formats.
build-asan: configure-asan
	@cmake --build $(ASAN_DIR) --parallel $(JOBS) --target $(ASAN_TARGETS)

check-asan: build-asan
	@cd $(ASAN_DIR) && $(ASAN_ENV) ctest --output-on-failure --parallel $(JOBS)

fuzz: build-asan
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz.sh $(ASAN_DIR)

configure-tsan: setup
	@if [ ! -f $(TSAN_DIR)/build.ninja ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTESSALINE_SANITIZE_THREAD=ON -DTESSALINE_BUILD_BENCHMARKS=OFF $(CMAKE_ARGS); fi

build-tsan: configure-tsan
	@cmake --build $(TSAN_DIR) --parallel $(JOBS) --target $(TSAN_TARGETS)

check-tsan: build-tsan
	@cd $(TSAN_DIR) && $(TSAN_ENV) ctest --output-on-failure --parallel $(JOBS) -R '$(TSAN_TESTS)'

configure-debug: setup
	@if [ ! -f $(DEBUG_DIR)/build.ninja ]; then \
	  cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_FATAL_ASSERTIONS=ON \
	    -DTESSALINE_BUILD_BENCHMARKS=OFF $(CMAKE_ARGS); fi

build-debug: configure-debug
	@cmake --build $(DEBUG_DIR) --parallel $(JOBS) --target $(DEBUG_TARGETS)

# The plug-in formats, the validators and the web view are not built in this folder.
check-debug: build-debug
	@cd $(DEBUG_DIR) && ctest --output-on-failure --parallel $(JOBS) -E '^(Validators|Hosts)\.|^EditorEndToEnd$$'

soak: build
	@$(BUILD_DIR)/bin/tessaline-soak --minutes $(SOAK_MINUTES)

# Every check in one go (the suite in Release, ASan/UBSan, TSan, Debug, a short fuzz pass), with
# the time of each step.
check-all:
	@bash scripts/check-all.sh

clean:
	rm -rf $(BUILD_DIR)
