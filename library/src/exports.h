// The C interface with default visibility: the library is built with hidden visibility and
// exports exactly the operations declared in brondel.h (see library.map).
#pragma once

#pragma GCC visibility push(default)
#include "brondel.h"
#pragma GCC visibility pop
