// The film's strength as a uniform: one 1280 x 800 pass through the film lookup (exposure −0.1 in
// the same pass, as the editor and the camera draw it) at strength 10 and 5 with the two tables
// mixed, beside the single-table lookup it replaced at 0 and 10; and what a strength change costs
// on a kept group (the uniform and the next frame) against making a new group for it.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchPhoto.h"
#include "Linux/PrismelPicture.h"
#include "PrismelContext.h"
#include "PrismelExposureLookupFilter.h"
#include "PrismelFilmLookupFilter.h"
#include "platform/Image.h"

using namespace prismel;

namespace {

ardeno::Bitmap benchImage() { return benchBitmap(1280, 800); }

// A single-table group as the film lookup was at strengths 0 and 10.
class SingleTableGroup : public PrismelLookupTableGroup {
public:
    explicit SingleTableGroup(const ardeno::Bitmap& table) {
        auto lookup = std::make_shared<PrismelExposureLookupFilter>();
        lookup->setExposure(-0.1);
        useLookupTable(table, lookup);
    }
};

// Draws one frame of the picture through the group and waits for it.
void drawFrame(const std::shared_ptr<PrismelPicture>& picture,
               const std::shared_ptr<PrismelLookupTableGroup>& group) {
    group->lookupImageSource()->processImage();
    picture->processImage();
    dispatchSyncOnProcessingQueue([] { glFinish(); });
}

// range(0): 0 single table, 1 two tables mixed at 10, 2 two tables mixed at 5.
void BM_FilmPass1280x800(benchmark::State& state) {
    auto picture = std::make_shared<PrismelPicture>(benchImage());
    std::shared_ptr<PrismelLookupTableGroup> group;
    const auto look = PrismelFilmLook::forTable("TLVN_03.jpg", state.range(0) == 2 ? 5 : 10);
    if (state.range(0) == 0) {
        group = std::make_shared<SingleTableGroup>(
            PrismelLookupTableGroup::loadLookupTable("TLVN_03.jpg").value());
    } else {
        group = PrismelFilmLookupFilter::create(look, -0.1).value();
    }
    picture->addTarget(group);
    drawFrame(picture, group);
    for (auto _ : state) drawFrame(picture, group);
    picture->removeAllTargets();
}
BENCHMARK(BM_FilmPass1280x800)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): 0 setStrength on the kept group, 1 a new group per change.
void BM_StrengthChange1280x800(benchmark::State& state) {
    auto picture = std::make_shared<PrismelPicture>(benchImage());
    auto group = PrismelFilmLookupFilter::create(PrismelFilmLook::forTable("TLVN_03.jpg", 5), -0.1).value();
    picture->addTarget(group);
    drawFrame(picture, group);
    int strength = 5;
    for (auto _ : state) {
        strength = strength == 5 ? 6 : 5;
        if (state.range(0) == 0) {
            group->setStrength(strength);
        } else {
            picture->removeAllTargets();
            group = PrismelFilmLookupFilter::create(PrismelFilmLook::forTable("TLVN_03.jpg", strength), -0.1)
                        .value();
            picture->addTarget(group);
        }
        drawFrame(picture, group);
    }
    picture->removeAllTargets();
}
BENCHMARK(BM_StrengthChange1280x800)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
