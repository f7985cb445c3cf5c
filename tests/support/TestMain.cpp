#include "platform/Runtime.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // As the programs do: paths are stepped in the locale's encoding.
    mivo::platform::InitialiseRuntime();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
