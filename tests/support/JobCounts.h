// The job counts a run is tested with: one file after another, and eight
// workers, more than most batches of a test have files. A concurrent run must
// give exactly what the run in order gives, so a test of the run's outcome
// runs at both instead of at whatever count the machine would choose.
#pragma once

#include "run/ConversionRun.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace mivo::test {

inline constexpr std::size_t kJobCounts[] = {1, 8};

// "Jobs1", "Jobs8": the name of a case parameterised by its job count.
[[nodiscard]] inline std::string JobCountName(const testing::TestParamInfo<std::size_t>& info)
{
    return "Jobs" + std::to_string(info.param);
}

// A run's options with exactly `jobs` files at once, as the tests run it
// (mivo-convert -j N).
[[nodiscard]] inline RunOptions AtJobs(std::size_t jobs)
{
    return {.jobs = RunJobs::Exactly(jobs)};
}

}  // namespace mivo::test
