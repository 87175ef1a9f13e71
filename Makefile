# The two commands: `make demo` runs the headless device's main job,
# `make test` builds everything and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
DEVICE ?= $(BUILD)/demo-device

.PHONY: deps configure build demo test bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@$(BUILD)/app/zelvo --device $(DEVICE) demo

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark declared with zelvo_benchmark, wherever its folder.
bench: build
	@cmake --build $(BUILD) --target run_benchmarks

clean:
	rm -rf $(BUILD)
