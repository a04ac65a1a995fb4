# Thin wrappers over CMake. `make run` starts the explorer, `make test` runs
# every test; both install missing Debian packages first.
BUILD ?= build
WERROR := $(if $(CI),ON,OFF)

.PHONY: deps build run test bench clean

deps:
	@sh scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(BUILD)

run: build
	@sh scripts/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j 4

# Benchmarks in a Release build of their own; figures go to standard output.
bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench --target velmo_bench
	./build-bench/bench/velmo_bench

clean:
	rm -rf $(BUILD)
