#include "imagenh.h"

// Placeholder until the resampling engine lands.
LONG CS_ImageEnhance::Scale(CS_ImageData*, ULONG, ULONG) { return 1; }
