// The C interface with default visibility: the library is built with hidden visibility and
// exports exactly the operations declared in brondel.h (see library.map). Every header of
// the library includes brondel.h through this one, so the first inclusion sets visibility.
#pragma once

#pragma GCC visibility push(default)
#include "brondel.h"
#pragma GCC visibility pop
