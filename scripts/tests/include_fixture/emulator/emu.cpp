#include "emulator/emu.h"
