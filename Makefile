# Thin wrappers over CMake. `make run` starts the explorer, `make test` runs
# every test; both install missing Debian packages first: `make run` only
# those that building and running need, and it builds only the three
# programs and the palettes; `make test` installs the rest and builds all.
BUILD ?= build
WERROR := $(if $(CI),ON,OFF)

.PHONY: deps build run test bench clean web web-test

deps:
	@sh scripts/deps.sh build test

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DVELMO_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(BUILD)

run:
	@sh scripts/deps.sh build
	cmake -S . -B $(BUILD) -G Ninja -DVELMO_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(BUILD) --target velmo huelist huegrab huemap palettes
	@sh scripts/run.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j 4

# Benchmarks in a Release build of their own; figures go to standard output.
bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench --target velmo_bench velmo_bench_pool velmo_bench_deep
	./build-bench/velmo_bench
	./build-bench/bench/velmo_bench_pool
	./build-bench/bench/velmo_bench_deep

# The web page, a static site in build-web/site (serve it with
# `python3 -m http.server -d build-web/site`), and its tests in a headless
# Chromium against the native explorer. Debian's em++ needs its own node
# modules when the node on PATH is not Debian's.
web: build
	@sh scripts/deps.sh web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S web -B build-web -G Ninja \
	  -DVELMO_PALETTES=$(abspath $(BUILD))/palettes -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	NODE_PATH=/usr/share/nodejs cmake --build build-web

web-test: web
	/usr/bin/python3 web/test/browser_test.py build-web/site $(BUILD)/velmo $(BUILD)/palettes

clean:
	rm -rf $(BUILD)
