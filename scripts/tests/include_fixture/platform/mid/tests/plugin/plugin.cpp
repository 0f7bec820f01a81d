#include "platform/mid/tests/plugin/Plugin_TLB.h"
#include "platform/mid/mid.h"
