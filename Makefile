# A thin wrapper over the CMake presets. `make test` and `make run` install
# what is missing first, so both work on a fresh Debian machine.
PRESET ?= default
# Where `make install` puts the programs, the menu entry, the icons and the
# manual pages; DESTDIR, when set, is put in front as usual.
PREFIX ?= /usr/local
# Seconds each fuzz target runs in `make fuzz`, and in the smoke of `make test`.
FUZZ_S ?= 60
FUZZ_SMOKE_S ?= 10

.PHONY: all deps configure build test fuzz-smoke fuzz sanitize run demo install package bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

# The suite, then every fuzz target briefly on its corpus.
test: build
	@ctest --preset $(PRESET)
	@$(MAKE) --no-print-directory fuzz-smoke

fuzz-smoke: deps
	@scripts/fuzz.sh build
	@scripts/fuzz.sh smoke $(FUZZ_SMOKE_S)

# Every fuzz target in turn for FUZZ_S seconds; `scripts/fuzz.sh merge` then
# adds what they found that reaches new code to tests/fuzz/corpus/.
fuzz: deps
	@scripts/fuzz.sh build
	@scripts/fuzz.sh run $(FUZZ_S)

# The whole suite under the address and undefined-behaviour sanitizers, and
# the threaded parts under ThreadSanitizer.
sanitize: deps
	@scripts/sanitize.sh

# Only the station: a newcomer should not wait for every test program.
run: configure
	@cmake --build --preset $(PRESET) --target tarvik
	@build/$(PRESET)/src/tarvik

# The station against the virtual positioner: no camera needed. The script
# builds only those two programs.
demo: configure
	@scripts/demo.sh --preset $(PRESET)

install: build
	@DESTDIR="$(DESTDIR)" cmake --install build/$(PRESET) --prefix "$(PREFIX)"

# A Debian package in build/$(PRESET)/, for `apt install ./tarvik_*.deb`.
package: build
	@cd build/$(PRESET) && cpack --config CPackConfig.cmake

# Every benchmark on this machine, from an optimised build of its own;
# writes bench/RESULTS.md and bench/raw/. Never part of `make test`.
bench:
	@scripts/install-deps.sh --bench
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target tarvik_benchmarks
	@bench/run.sh build/release

clean:
	@rm -rf build
