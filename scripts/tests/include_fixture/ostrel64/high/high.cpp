#include "ostrel64/high/high.h"
#include "ostrel64/high/Gen.h"
#include "deadline.h"
