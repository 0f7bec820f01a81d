#include "ostrel64/sequencer/USequenceProperties.h"
