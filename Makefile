# Two entry points: `make run` builds and starts the program, `make test` builds
# everything with sanitizers and runs every test. Both install missing packages,
# build the front end into dist/ and then the program, which embeds it.
BUILD_DIR := build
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

.PHONY: run test deps deps-test front-end build-release build-test bench fuzz clean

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

build-release: deps
	@$(MAKE) --no-print-directory front-end
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=OFF
	cmake --build $(BUILD_DIR) --target brasvel

run: build-release
	./$(BUILD_DIR)/brasvel

build-test: deps-test
	@$(MAKE) --no-print-directory front-end
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON -DVELMOR_FUZZ=ON
	cmake --build $(BUILD_DIR)

# The C++ tests, then the front end's unit tests, its size report and the
# browser tests, which drive the build/brasvel built above.
test: build-test
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	cd $(FRONTEND) && npm test
	cd $(FRONTEND) && npm run size
	cd $(FRONTEND) && BRASVEL_EXECUTABLE=$(abspath $(BUILD_DIR)/brasvel) npm run test:browser

# The host against a bare Beast server, order submission and snapshots under
# writes, the state snapshot on a day of service, then page loads in Chromium
# (Release build in its own folder; not part of the tests).
bench: deps-test
	@$(MAKE) --no-print-directory front-end
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZE=OFF -DVELMOR_BENCH=ON
	cmake --build $(BENCH_DIR) --target bench_host bench_orders bench_snapshots brasvel
	./$(BENCH_DIR)/bench/bench_host
	./$(BENCH_DIR)/bench/bench_orders
	./$(BENCH_DIR)/bench/bench_snapshots
	BRASVEL_EXECUTABLE=$(abspath $(BENCH_DIR)/brasvel) node bench/page_load.mjs

# The fuzz targets of tests/fuzz (clang, libFuzzer), each run for SECONDS,
# FUZZ_JOBS at a time: `make fuzz SECONDS=600`. What they find stays in
# build/fuzz/corpus; failing inputs land in build/fuzz/artifacts.
SECONDS ?= 300
FUZZ_JOBS ?= 4
fuzz: deps-test
	@$(MAKE) --no-print-directory front-end
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON -DVELMOR_FUZZ=ON
	cmake --build $(BUILD_DIR) --target fuzz_targets
	scripts/fuzz.sh all $(BUILD_DIR)/fuzz $(SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(DIST)
