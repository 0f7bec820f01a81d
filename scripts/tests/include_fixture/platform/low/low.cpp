#include "platform/low/low.h"
