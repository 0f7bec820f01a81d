#include "ostrel64/high/high.h"
#include "platform/low/tests/low_fixture.h"
#include "emulator/emu.h"
#include <gtest/gtest.h>
