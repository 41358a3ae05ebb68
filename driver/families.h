// The test matrix families of the benchmark.
#pragma once
