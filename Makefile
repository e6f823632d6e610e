# Two entry points: `make run` builds and starts the program, `make test` builds
# everything with sanitizers and runs every test. Both install missing packages,
# build the front end into dist/ and then the program, which embeds it.
# Each keeps a build folder of its own, so switching between them rebuilds
# nothing: the release program (run, install) in build/release, the tests
# with sanitizers (and the fuzz build, build/test/fuzz) in build/test, the
# benchmarks in build-bench.
RELEASE_DIR := build/release
TEST_DIR := build/test
FRONTEND := frontend
# frontendDist in config/app.json.
DIST := dist
JOBS := $(shell nproc 2>/dev/null || echo 2)

# `npm ci` runs again only when the lockfile changed; the stamp lives in
# node_modules, so a removed node_modules installs again too.
NPM_STAMP := $(FRONTEND)/node_modules/.installed-lockfile
FRONTEND_SOURCES := config/app.json $(shell find $(FRONTEND) -path $(FRONTEND)/node_modules -prune \
	-o -type f -print 2>/dev/null)

BENCH_DIR := build-bench

.PHONY: run test deps deps-test front-end build-release build-test install bench fuzz clean

deps:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

$(NPM_STAMP): $(FRONTEND)/package-lock.json $(FRONTEND)/package.json
	cd $(FRONTEND) && npm ci
	mkdir -p $(dir $@) && touch $@

# Type-checks and builds dist/ when a front-end file changed.
$(DIST)/index.html: $(NPM_STAMP) $(FRONTEND_SOURCES)
	cd $(FRONTEND) && npm run build
	touch $@

front-end: $(DIST)/index.html

# Configures a build folder with its own options (again each time: cheap,
# and a folder's configuration never changes from one command to another).
define configure
	cmake -S . -B $(1) -G Ninja $(2)
endef

build-release: deps
	@$(MAKE) --no-print-directory front-end
	$(call configure,$(RELEASE_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=OFF)
	cmake --build $(RELEASE_DIR) --target brasvel

run: build-release
	./$(RELEASE_DIR)/brasvel

# `cmake --install build/release --prefix <prefix>` after this, or
# `make install PREFIX=<prefix>` (default /usr/local).
PREFIX ?= /usr/local
install: build-release
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

# The install test checks the release program, so it is built too.
build-test: deps-test
	@$(MAKE) --no-print-directory front-end
	$(call configure,$(RELEASE_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=OFF)
	cmake --build $(RELEASE_DIR) --target brasvel
	$(call configure,$(TEST_DIR),-DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON -DVELMOR_FUZZ=ON \
	  -DVELMOR_RELEASE_DIR=$(abspath $(RELEASE_DIR)))
	cmake --build $(TEST_DIR)

# The C++ tests, then the front end's unit tests, its size report and the
# browser tests, which drive the build/test/brasvel built above.
test: build-test
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)
	cd $(FRONTEND) && npm test
	cd $(FRONTEND) && npm run size
	cd $(FRONTEND) && BRASVEL_EXECUTABLE=$(abspath $(TEST_DIR)/brasvel) npm run test:browser

# The host against a bare Beast server, order submission and snapshots under
# writes, the state snapshot on a day of service, then page loads in Chromium,
# the year shop and the long reads' bounds at 80,000 sales (Release build in its
# own folder; not part of the tests). bench_host,
# bench_orders, year_shop.mjs and read_bounds.mjs also measure the program the
# build's launcher starts, and another build's beside it when BRASVEL_BASELINE
# names its launcher.
bench: deps-test
	@$(MAKE) --no-print-directory front-end
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZE=OFF -DVELMOR_BENCH=ON
	cmake --build $(BENCH_DIR) --target bench_host bench_orders bench_snapshots bench_reads brasvel
	./$(BENCH_DIR)/bench/bench_host
	./$(BENCH_DIR)/bench/bench_orders
	./$(BENCH_DIR)/bench/bench_snapshots
	BRASVEL_EXECUTABLE=$(abspath $(BENCH_DIR)/brasvel) node bench/page_load.mjs
	BRASVEL_EXECUTABLE=$(abspath $(BENCH_DIR)/brasvel) node bench/year_shop.mjs
	BRASVEL_EXECUTABLE=$(abspath $(BENCH_DIR)/brasvel) node bench/read_bounds.mjs

# The fuzz targets of tests/fuzz (clang, libFuzzer), each run for SECONDS,
# FUZZ_JOBS at a time: `make fuzz SECONDS=600`. What they find stays in
# build/test/fuzz/corpus; failing inputs land in build/test/fuzz/artifacts.
SECONDS ?= 300
FUZZ_JOBS ?= 4
fuzz: deps-test
	@$(MAKE) --no-print-directory front-end
	$(call configure,$(TEST_DIR),-DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON -DVELMOR_FUZZ=ON \
	  -DVELMOR_RELEASE_DIR=$(abspath $(RELEASE_DIR)))
	cmake --build $(TEST_DIR) --target fuzz_targets
	scripts/fuzz.sh all $(TEST_DIR)/fuzz $(SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf build $(BENCH_DIR) $(DIST)
