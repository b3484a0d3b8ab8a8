// Screens input 1 over input 0, every channel alpha included: 1 − (1 − overlay) × (1 − base).
#pragma once

#include "PrismelTwoInputFilter.h"

namespace prismel {

class PrismelScreenBlendFilter : public PrismelTwoInputFilter {
public:
    PrismelScreenBlendFilter();
};

}  // namespace prismel
