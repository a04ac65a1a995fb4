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

clean:
	rm -rf $(BUILD)
