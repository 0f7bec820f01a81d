#include "platform/mid/mid.h"

#include "platform/low/low.h"
