#include "platform/low/tests/low_fixture.h"
#include "platform/low/low.h"
