/*
 * Keeps temperature and tint in the caller's units and sends the shader values rescaled around
 * zero.
 */
#include "PrismelWhiteBalanceFilter.h"

#include "PrismelContext.h"
#include "PrismelShaderSource.h"

namespace prismel {

PrismelWhiteBalanceFilter::PrismelWhiteBalanceFilter()
    : PrismelFilter(shaderSource("PrismelWhiteBalanceFilter.frag")) {
    dispatchSyncOnProcessingQueue([&] {
        PrismelContext::useImageProcessingContext();
        temperatureUniform_ = filterProgram_->uniformIndex("temperature");
        tintUniform_ = filterProgram_->uniformIndex("tint");
    });
    // Sends the neutral settings, once the locations are known.
    setTemperature(5500.0);
    setTint(0.0);
}

void PrismelWhiteBalanceFilter::setTemperature(double newValue) {
    temperature_ = newValue;
    // 5500 sends 0, 7500 sends 2000 × 0.0005 = 1 and 3500 sends -1.
    setFloat(static_cast<GLfloat>((temperature_ - 5500.0) * 0.0005), temperatureUniform_, filterProgram_);
}

void PrismelWhiteBalanceFilter::setTint(double newValue) {
    tint_ = newValue;
    // A tint of 50 sends 0.5.
    setFloat(static_cast<GLfloat>(tint_ / 100.0), tintUniform_, filterProgram_);
}

}  // namespace prismel
