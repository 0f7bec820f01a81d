#include "platform/mid/mid.h"
