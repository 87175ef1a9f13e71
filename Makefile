# The two commands: `make demo` runs the headless device's main job,
# `make test` builds everything and runs every test. `make test-asan` builds
# the platform, foundation, recorder and account tests (ASAN_TESTS) under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs
# them; any finding fails the run.
BUILD ?= build
JOBS ?= $(shell nproc)
# Tests mostly wait (servers, child processes, timers): several run per core.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 4 )))
# At that load a few waiting tests (servers restarting, timed answers) can
# miss their moment; a binary that fails is run once more and its failed
# attempt stays in the output. One that fails twice fails the run.
# TEST_RETRY= runs each binary once.
TEST_RETRY ?= --repeat until-pass:2
DEVICE ?= $(BUILD)/demo-device

ASAN_BUILD ?= build-asan
# Every platform and foundation test binary but two (the hubs' one links the
# whole app; the widgets' picture-reuse test is timing-bound under ASan at
# full load), the recorder's and the account's.
# The target test_binaries builds every test binary: once the other binaries
# run clean under the sanitizers, test-asan builds it and runs all of ctest.
ASAN_TESTS ?= platform_analytics_tests platform_appserver_tests platform_audio_tests platform_cloudupload_tests \
              platform_contacts_tests platform_graphics_tests platform_healthkit_tests platform_location_tests \
              platform_maps_tests platform_net_tests platform_payment_tests platform_push_tests platform_render_tests \
              platform_runtime_tests platform_signin_tests platform_socialshare_tests platform_speech_tests \
              platform_telephony_tests platform_ui_tests platform_webview_tests \
              foundation_chatcache_tests foundation_db_tests foundation_json_tests foundation_kit_tests \
              foundation_lang_tests foundation_log_tests foundation_prefs_tests foundation_sport_tests \
              foundation_sporttool_tests foundation_tools_tests foundation_user_tests foundation_util_tests \
              foundation_views_tests recording_config_tests recording_filter_tests recording_location_tests \
              recording_maps_tests recording_recorder_tests account_manager_tests account_session_tests
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1 \
           LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: deps configure build demo test test-asan bench check-standalone clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@$(BUILD)/app/zelvo --device $(DEVICE) demo

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) $(TEST_RETRY)

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVO_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(ASAN_TESTS)
	@cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j $(TEST_JOBS) $(TEST_RETRY) \
	  -R "^($(shell echo $(ASAN_TESTS) | tr ' ' '|'))$$"

# Every benchmark declared with zelvo_benchmark, wherever its folder.
bench: build
	@cmake --build $(BUILD) --target run_benchmarks

# Compiles sources on their own with -fsyntax-only and their build flags, as
# a build without unity batches would: `make check-standalone
# SOURCES="shell/app/zv_app_delegate.cpp ..."`; every source when none given.
check-standalone: configure
	@python3 scripts/compile-commands.py $(BUILD)
	@JOBS=$(JOBS) python3 scripts/check-standalone.py $(BUILD) $(SOURCES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
