#include "foundation/exception.h"

// The family is header-only; this unit keeps the library non-empty and checks the header compiles alone.
namespace tsylib {
static_assert(sizeof(Exception) > 0);
}
