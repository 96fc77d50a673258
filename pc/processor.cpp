// The processor's class, found the way that is safe on every one of them:
// the flags a program can change first, CPUID only where the ID flag says
// it exists, and the time-stamp counter only where CPUID names it.
#include "processor.h"

#include "pc.h"

namespace {

const uint32_t alignmentCheckFlag = 1u << 18;  // changeable from the 486 on
const uint32_t identificationFlag = 1u << 21;  // changeable where CPUID exists
const uint32_t timeStampCounterFeature = 1u << 4;  // CPUID 1, EDX

}  // namespace

const char* Processor::className() const {
    static const char* const names[] = {"386", "486", "586", "686"};
    return family >= 3 && family <= 6 ? names[family - 3] : "x86";
}

Processor identifyProcessor() {
    uint32_t changeable = changeableFlags(alignmentCheckFlag | identificationFlag);
    if (!(changeable & alignmentCheckFlag)) return Processor{3, false};
    if (!(changeable & identificationFlag)) return Processor{4, false};
    // Some early CPUID processors answer no function 1: a 486 of the kind
    // the flags showed, without a counter.
    if (cpuid(0).eax < 1) return Processor{4, false};
    CpuidAnswer features = cpuid(1);
    uint8_t family = uint8_t(features.eax >> 8 & 0x0F);
    return Processor{family, (features.edx & timeStampCounterFeature) != 0};
}
