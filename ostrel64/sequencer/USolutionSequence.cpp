#include "ostrel64/sequencer/USolutionSequence.h"
