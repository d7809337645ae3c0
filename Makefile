# The two commands of the README:
#   make run    installs what building and running need, builds the program, starts it on its
#               default data folder
#   make test   installs what the tests add, builds everything, runs every test headless
# Every build goes through ccache (CMakeLists.txt); new build folders use Ninja.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=
# Ninja for a new build folder; a folder configured earlier keeps its generator.
generator = $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)

.PHONY: all setup setup-run setup-ci setup-deb configure build run test format format-check tidy fuzz bench clean \
        ime-test deb icons core-test sanitize-test

all: build

setup:
	@scripts/setup.sh test
setup-run:
	@scripts/setup.sh run
setup-ci:
	@scripts/setup.sh ci
setup-deb:
	@scripts/setup.sh deb

# One configuration for the program and the tests, so that `make run` and `make test` share
# every object.
configure-only:
	cmake -S . -B $(BUILD) $(call generator,$(BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
configure: setup
	@$(MAKE) --no-print-directory configure-only

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# Only the program itself: no tests, no benchmarks.
run: setup-run
	@$(MAKE) --no-print-directory configure-only
	cmake --build $(BUILD) -j$(JOBS) --target stockreturn
	$(BUILD)/src/app/stockreturn $(ARGS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf $(BUILD)

# The Debian packages, built apart in $(DEB_BUILD): $(DEB_BUILD)/stockreturn_<version>_<arch>.deb
# and the office's $(DEB_BUILD)/stockreturn-office_<version>_<arch>.deb. Only the programs are built, with the compiler settings of the plain build, so that its objects
# come from the compiler cache; its library dependencies come from dpkg-shlibdeps.
DEB_BUILD ?= build-deb
deb: setup-deb
	cmake -S . -B $(DEB_BUILD) $(call generator,$(DEB_BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	  -DSTOCKRETURN_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(DEB_BUILD) -j$(JOBS) --target stockreturn packaging_docs stockreturn-collect stockreturn-office
	rm -f $(DEB_BUILD)/stockreturn_*.deb $(DEB_BUILD)/stockreturn-office_*.deb
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/stockreturn_*.deb $(DEB_BUILD)/stockreturn-office_*.deb

# Renders the icon's PNG sizes from its SVG (needs rsvg-convert, Debian librsvg2-bin); the PNGs
# are kept in the tree, so that a build needs no SVG renderer.
icons:
	@scripts/setup.sh icons
	for s in 16 22 24 32 48 64 128 256; do \
	  rsvg-convert -w $$s -h $$s packaging/icons/stockreturn.svg -o packaging/icons/stockreturn-$$s.png; done

# ---- engineering checks -------------------------------------------------------------------------
SOURCES = $(shell git ls-files '*.cpp' '*.h')
# One clang build with AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer on) that
# also builds the libFuzzer targets.
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = $(notdir $(basename $(wildcard fuzz/fuzz_*.cpp)))

format:
	@scripts/setup.sh format
	clang-format -i $(SOURCES)

format-check:
	@scripts/setup.sh format
	clang-format --dry-run -Werror $(SOURCES)

# clang-tidy over the program's own sources (not the generated ones), in parallel; a finding
# fails the run. scripts/tidy.sh keeps each file's verdict under its inputs' hash, so that a file
# whose preprocessed text, flags and checks did not change is not analysed again.
tidy: configure
	@scripts/setup.sh ci
	scripts/tidy.sh $(BUILD) $(JOBS)

# The same, and the hashes of every file as it passes now written to .ci/tidy-passed (kept in the
# tree), so that CI on a new machine analyses only the files that changed since.
tidy-record: configure
	@scripts/setup.sh ci
	scripts/tidy.sh $(BUILD) $(JOBS) --record

# Hangul typed through a real ibus-hangul and a real fcitx5-hangul under Xvfb (tests/ime/).
ime-test: build
	@scripts/setup.sh ci
	tests/ime/hangul_input.sh ibus $(BUILD)/src/app/stockreturn
	tests/ime/hangul_input.sh fcitx5 $(BUILD)/src/app/stockreturn

# The core library and its tests alone, without Widgets and Print Support; the core's objects are
# those of the plain build, from the compiler cache.
core-test: setup
	cmake -S . -B build-core $(call generator,build-core) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTOCKRETURN_CORE_ONLY=ON \
	  -DSTOCKRETURN_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build build-core -j$(JOBS)
	cd build-core && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

asan-build: setup
	@scripts/setup.sh ci
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) $(call generator,$(ASAN_BUILD)) -DCMAKE_BUILD_TYPE=Debug \
	  -DSTOCKRETURN_SANITIZE=ON -DSTOCKRETURN_FUZZ=ON -DSTOCKRETURN_BENCH=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j$(JOBS)

# The whole suite under the sanitizers, the kept fuzz inputs among it.
sanitize-test: asan-build
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# Each libFuzzer target for FUZZ_SECONDS, from its corpus and its kept inputs (where it has any); a
# crash leaves its input in $(ASAN_BUILD)/artifacts, and a fuzzer that fails or cannot start fails
# the target.
fuzz: asan-build
	mkdir -p $(ASAN_BUILD)/artifacts
	set -e; for t in $(FUZZ_TARGETS); do \
	  name=$${t#fuzz_}; mkdir -p $(ASAN_BUILD)/corpus/$$name; \
	  kept=fuzz/regressions/$$name; [ -d $$kept ] || kept=; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  if ! $(ASAN_BUILD)/fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=0 \
	      -artifact_prefix=$(ASAN_BUILD)/artifacts/$$name- $(ASAN_BUILD)/corpus/$$name $$kept \
	      >$(ASAN_BUILD)/fuzz-$$name.log 2>&1; then \
	    tail -n 30 $(ASAN_BUILD)/fuzz-$$name.log; echo "$$t failed"; exit 1; fi; \
	  tail -n 3 $(ASAN_BUILD)/fuzz-$$name.log; \
	done

.PHONY: asan-build configure-only tidy-record

# The association's collector tried out on a private PostgreSQL server with generated packages
# (needs postgresql-15 and libpq-dev); the packages and reports stay in the folder it prints.
collect-demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target stockreturn-collect collect-makepackages
	scripts/collect-demo.sh $(BUILD)

.PHONY: collect-demo

# The association's submission service on this machine: a private PostgreSQL, the service on
# 127.0.0.1, 200 pharmacies and their packages (src/office/office-demo.sh).
office-demo: configure
	cmake --build $(BUILD) -j$(JOBS) --target stockreturn-office collect-makepackages
	src/office/office-demo.sh $(BUILD)

.PHONY: office-demo
