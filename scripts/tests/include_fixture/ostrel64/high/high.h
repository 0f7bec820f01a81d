#pragma once
#include "platform/mid/mid.h"
