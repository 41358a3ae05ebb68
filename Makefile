# Two entry points: `make run` builds in Release and runs the benchmark,
# `make test` builds and runs every test. Both first install what is missing.
#
# `make test` runs, in this order: every test in Release; every test but the
# long accuracy sweep (label "sweep") again under AddressSanitizer and
# UndefinedBehaviorSanitizer; a bounded libFuzzer run on the front ends.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test setup build clean

setup:
	@sh tools/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/aedqds_bench

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DAEDQDS_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE sweep
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DAEDQDS_FUZZ=ON -DAEDQDS_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target front_ends_fuzz
	@mkdir -p $(FUZZ_BUILD)/corpus
	@echo "front_ends_fuzz: $(FUZZ_TIME) s from fuzz/corpus, log in $(FUZZ_BUILD)/fuzz.log"
	@./$(FUZZ_BUILD)/front_ends_fuzz -max_total_time=$(FUZZ_TIME) -max_len=4096 -seed=1 \
	  -timeout=30 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ \
	  $(FUZZ_BUILD)/corpus fuzz/corpus > $(FUZZ_BUILD)/fuzz.log 2>&1 \
	  || { tail -n 80 $(FUZZ_BUILD)/fuzz.log; echo "front_ends_fuzz: FAILED"; exit 1; }
	@grep -E '^(Done|stat::number_of_executed_units)' $(FUZZ_BUILD)/fuzz.log
	@echo "front_ends_fuzz: passed"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
