#include "platform/mid/tests/plugin/Plugin_TLB.h"
#include "platform/low/tests/low_fixture.h"
