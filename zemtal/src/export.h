// Marks the contract's functions for export; everything else in the library stays hidden.
#pragma once

#define ZEMTAL_EXPORT __attribute__((visibility("default")))
