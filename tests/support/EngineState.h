// The engine's global state (the dropped-file list and the buffer pool) as
// tests share it: one process runs many tests, and a failing one must not
// leave paths, the busy flag or blocks behind for the next.
#pragma once

#include "files/FileTransfer.h"
#include "run/DroppedFileList.h"

#include <gtest/gtest.h>

namespace mivo::test {

// An empty list, no run in progress, no pooled block.
inline void ResetEngineState()
{
    droppedFileList.DroppedFileCount = 0;
    droppedFileList.ConversionBusy = false;
    PoolBuffer(0);
}

// What every run leaves behind, whatever its outcome: the busy flag clear and
// the pool empty.
inline void ExpectRunEndedCleanly()
{
    EXPECT_FALSE(droppedFileList.ConversionBusy) << "the run left the busy flag set";
    EXPECT_EQ(PoolBlockCount(), 0u) << "the run left blocks in the pool";
}

// A fixture whose tests start and end with that state reset.
class EngineTest : public testing::Test {
protected:
    void SetUp() override { ResetEngineState(); }
    void TearDown() override { ResetEngineState(); }
};

}  // namespace mivo::test
