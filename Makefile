# The two commands: `make demo` runs the headless device's main job,
# `make test` builds everything and runs every test. `make test-asan` builds
# every test binary (the target test_binaries) under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ and runs the whole suite; any
# finding fails the run.
BUILD ?= build
JOBS ?= $(shell nproc)
# Tests mostly wait (servers, child processes, timers): several run per core.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 4 )))
# A binary that fails is run once more and its failed attempt stays in the
# output; one that fails twice fails the run. A pass on the retry is a flake
# to mend, so the run ends naming every retried binary and the cases that
# failed in it (scripts/retried-tests.py). TEST_RETRY= runs each binary once.
TEST_RETRY ?= --repeat until-pass:2
RETRIED = python3 $(CURDIR)/scripts/retried-tests.py
DEVICE ?= $(BUILD)/demo-device

ASAN_BUILD ?= build-asan
# ASan's reports also go to files of their own (the child processes' too),
# UBSan's are read back from ctest's log of every attempt: a finding in an
# attempt that the retry then passed still fails the run
# (scripts/sanitizer-findings.sh).
ASAN_REPORTS = $(CURDIR)/$(ASAN_BUILD)/sanitizer-reports
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:log_path=$(ASAN_REPORTS)/asan \
           LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86

.PHONY: deps configure build demo test test-asan bench check-standalone format check-format clean

deps:
	@bash scripts/install-deps.sh

# The query for CMake's code model (the layer check reads it) is there before
# the first configure, so that one already answers it.
QUERY = .cmake/api/v1/query/codemodel-v2

configure: deps
	@mkdir -p $(dir $(BUILD)/$(QUERY)) && touch $(BUILD)/$(QUERY)
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@$(BUILD)/app/zelvo --device $(DEVICE) demo

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) $(TEST_RETRY); status=$$?; \
	  $(RETRIED) .; exit $$status

test-asan: deps
	@mkdir -p $(dir $(ASAN_BUILD)/$(QUERY)) && touch $(ASAN_BUILD)/$(QUERY)
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target test_binaries
	@rm -rf $(ASAN_REPORTS) && mkdir -p -m 1777 $(ASAN_REPORTS)
	@cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j $(TEST_JOBS) $(TEST_RETRY); status=$$?; \
	  $(RETRIED) .; \
	  bash $(CURDIR)/scripts/sanitizer-findings.sh $(CURDIR)/$(ASAN_BUILD) $(ASAN_REPORTS) || exit 1; exit $$status

# Every benchmark declared with zelvo_benchmark, wherever its folder.
bench: build
	@cmake --build $(BUILD) --target run_benchmarks

# Compiles sources on their own with -fsyntax-only and their build flags, as
# a build without unity batches would: `make check-standalone
# SOURCES="shell/app/zv_app_delegate.cpp ..."`; every source when none given.
check-standalone: configure
	@python3 scripts/compile-commands.py $(BUILD)
	@JOBS=$(JOBS) python3 scripts/check-standalone.py $(BUILD) $(SOURCES)

# The style of .clang-format over the whole tree: `make format` rewrites,
# `make check-format` names what differs (CI runs it first).
format: deps
	@bash scripts/format.sh

check-format: deps
	@bash scripts/format.sh --check

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
