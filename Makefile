# Two entry points: `make run` builds in Release and runs the benchmark,
# `make test` builds and runs every test. Both first install what is missing.
# `make python` builds only the Python module, into build/python.
#
# `make test` runs, in this order: every test in Release (the installed
# package and its examples, and the Python module's tests among them); every
# GoogleTest test but the long accuracy sweep (label "sweep") again under
# AddressSanitizer and UndefinedBehaviorSanitizer; the concurrency tests (of
# the typed interfaces, of the Python module's threads, of the zero-shift
# steps and the shifted transform across threads) under ThreadSanitizer; a bounded libFuzzer run on the
# front ends.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test setup build python clean

setup:
	@sh tools/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

python: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target aedqds_python

run: build
	./$(BUILD)/aedqds_bench

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DAEDQDS_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE sweep
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DAEDQDS_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target api_concurrency_test python_core_test \
	  dqd_pipeline_threads_test dqds_sweep_threads_test threads_test
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure --no-tests=error \
	  -R 'ApiConcurrency|SolveMany|RunJobs|DenseSingularValues.Stacks|DqdTeam\.|DqdTeamCore.Stop|DqdsSweepThreads\.|Threads\.Parallel'
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DAEDQDS_FUZZ=ON -DAEDQDS_TESTS=OFF \
	  -DAEDQDS_FUZZ_TIME=$(FUZZ_TIME)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target front_ends_fuzz
	cd $(FUZZ_BUILD) && ctest --output-on-failure

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
