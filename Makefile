# The two commands of the README:
#   make run    installs what is missing, builds, and starts the program on its default data folder
#   make test   installs what is missing, builds, and runs every test headless
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=

.PHONY: all setup configure build run test format format-check tidy fuzz bench clean ime-test deb icons

all: build

setup:
	@scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/src/app/stockreturn $(ARGS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD)

# The Debian package, built apart in $(DEB_BUILD): $(DEB_BUILD)/stockreturn_<version>_<arch>.deb.
# Only the program is built; its library dependencies come from dpkg-shlibdeps.
DEB_BUILD ?= build-deb
deb: setup
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DSTOCKRETURN_BENCH=OFF \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(DEB_BUILD) -j$(JOBS) --target stockreturn packaging_docs
	rm -f $(DEB_BUILD)/stockreturn_*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/stockreturn_*.deb

# Renders the icon's PNG sizes from its SVG (needs rsvg-convert, Debian librsvg2-bin); the PNGs
# are kept in the tree, so that a build needs no SVG renderer.
icons:
	for s in 16 22 24 32 48 64 128 256; do \
	  rsvg-convert -w $$s -h $$s packaging/icons/stockreturn.svg -o packaging/icons/stockreturn-$$s.png; done

# ---- engineering checks -------------------------------------------------------------------------
SOURCES = $(shell git ls-files '*.cpp' '*.h')
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

format:
	clang-format -i $(SOURCES)

format-check: setup
	clang-format --dry-run -Werror $(SOURCES)

# clang-tidy over the program's sources (not the generated ones); a finding fails the run.
tidy: configure
	run-clang-tidy -p $(BUILD) -quiet -j$(JOBS) '^$(CURDIR)/src/.*\.cpp$$' >$(BUILD)/tidy.log 2>&1 \
	  || { grep -E -A3 'warning:|error:' $(BUILD)/tidy.log; exit 1; }
	@echo "clang-tidy: no findings"

# Hangul typed through a real ibus-hangul under Xvfb (tests/ime/ibus_hangul.sh).
ime-test: build
	tests/ime/ibus_hangul.sh $(BUILD)/src/app/stockreturn

# The core library and its tests alone, without Widgets and Print Support.
core-test: setup
	cmake -S . -B build-core -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTOCKRETURN_CORE_ONLY=ON -DSTOCKRETURN_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build build-core -j$(JOBS)
	cd build-core && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer on).
sanitize-test: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSTOCKRETURN_SANITIZE=ON -DSTOCKRETURN_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build build-asan -j$(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# Each libFuzzer target for FUZZ_SECONDS; a crash leaves its input in $(FUZZ_BUILD)/artifacts.
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTOCKRETURN_FUZZ=ON \
	  -DSTOCKRETURN_CORE_ONLY=ON -DSTOCKRETURN_BENCH=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(notdir $(basename $(wildcard fuzz/fuzz_*.cpp)))
	mkdir -p $(FUZZ_BUILD)/artifacts
	set -e; for t in $(notdir $(basename $(wildcard fuzz/fuzz_*.cpp))); do \
	  name=$${t#fuzz_}; mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$name- $(FUZZ_BUILD)/corpus/$$name fuzz/regressions/$$name \
	    2>&1 | tail -n 3; \
	done

.PHONY: core-test sanitize-test

# The association's collector tried out on a private PostgreSQL server with generated packages
# (needs postgresql-15 and libpq-dev); the packages and reports stay in the folder it prints.
collect-demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target stockreturn-collect collect-makepackages
	scripts/collect-demo.sh $(BUILD)

.PHONY: collect-demo
