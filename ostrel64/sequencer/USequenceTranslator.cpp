#include "ostrel64/sequencer/USequenceTranslator.h"
