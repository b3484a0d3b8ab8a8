// What every target of an output provides: filters and views.
#pragma once

#include <memory>

#include "PrismelFramebuffer.h"
#include "PrismelTypes.h"

namespace prismel {

// The receiving end of a connection between nodes, as an abstract interface. A source asks for a
// free texture index when it attaches, then passes that index along with framebuffers, sizes,
// rotations and frames, so a target with several inputs can tell which of them a call is meant
// for.
class PrismelInput {
public:
    virtual ~PrismelInput() = default;
    virtual void newFrameReadyAtTime(FrameTime frameTime, int textureIndex) = 0;
    virtual void setInputFramebuffer(const PrismelFramebufferPtr& newInputFramebuffer, int textureIndex) = 0;
    virtual int nextAvailableTextureIndex() = 0;
    virtual void setInputSize(Size newSize, int textureIndex) = 0;
    virtual void setInputRotation(PrismelInputRotation newInputRotation, int textureIndex) = 0;
    virtual Size maximumOutputSize() = 0;
    virtual void endProcessing() = 0;
    virtual bool shouldIgnoreUpdatesToThisTarget() const = 0;
    virtual bool enabled() const = 0;
    virtual bool wantsMonochromeInput() = 0;
    virtual void setCurrentlyReceivingMonochromeInput(bool newValue) = 0;
};

using PrismelInputPtr = std::shared_ptr<PrismelInput>;

}  // namespace prismel
