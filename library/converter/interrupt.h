// The interrupt flag and its signals live in the foundation, so programs
// without the converter framework share them.
#pragma once

#include "foundation/interrupt.h"
