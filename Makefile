# Two entry points: `make run` builds and starts the program, `make test` builds
# everything with sanitizers and runs every test. Both install missing packages.
BUILD_DIR := build
BENCH_DIR := build-bench
JOBS := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test deps build-release build-test bench clean

deps:
	@scripts/install-deps.sh

build-release: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMOR_SANITIZE=OFF
	cmake --build $(BUILD_DIR) --target brasvel

run: build-release
	./$(BUILD_DIR)/brasvel

build-test: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON
	cmake --build $(BUILD_DIR)

test: build-test
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The host against a bare Beast server (Release build in its own folder; not
# part of the tests).
bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZE=OFF -DVELMOR_BENCH=ON
	cmake --build $(BENCH_DIR) --target bench_host
	./$(BENCH_DIR)/bench/bench_host

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
