/*
 * Checks the pool that hands out framebuffers by size and texture options, and the lock count that
 * decides when one goes back. Tests fetch framebuffers, which arrive locked once, unlock them,
 * drain the queue so that the return has happened, and then compare object identity and counts.
 * The pool is shared by the whole process, so leftovers of one test could satisfy a fetch in
 * another. Tests that depend on exact contents therefore purge it first, and changed settings are
 * put back.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "PrismelContext.h"
#include "PrismelFramebuffer.h"
#include "PrismelFramebufferCache.h"
#include "TempDirectory.h"
#include "platform/Assert.h"
#include "platform/Image.h"

using namespace prismel;

namespace {

PrismelFramebufferCache& cache() { return PrismelContext::sharedFramebufferCache(); }

// Pool work is queued asynchronously; wait for it before looking.
void drainQueue() {
    // The queue runs its tasks in order, so once this empty one is done, those queued before it
    // are done too.
    dispatchSyncOnProcessingQueue([] {});
}

// Makes the process's numbers print with a decimal comma, as under a German or French desktop,
// from a locale compiled here (localedef comes with the C library; no locale package needed).
// False if it could not be made.
bool useDecimalCommaLocale(const std::filesystem::path& dir) {
    // The character map needs just the comma and the full stop, the two symbols the definition
    // below refers to.
    std::ofstream(dir / "comma.charmap") << "<code_set_name> ANSI_X3.4-1968\n<mb_cur_min> 1\n<mb_cur_max> 1\n"
                                            "CHARMAP\n<U002C> \\x2c COMMA\n<U002E> \\x2e FULL STOP\n"
                                            "END CHARMAP\n";
    std::ofstream(dir / "comma.def") << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\n"
                                        "grouping 3;3\nEND LC_NUMERIC\n";
    // Categories the definition leaves out only draw warnings; -c writes the locale regardless.
    const std::string command = "localedef -c -i '" + (dir / "comma.def").string() + "' -f '" +
                                (dir / "comma.charmap").string() + "' '" + (dir / "comma").string() +
                                "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    // Has to be set before setlocale, since the C library looks for the compiled locale in this
    // directory.
    setenv("LOCPATH", dir.c_str(), 1);
    // Loading the locale is not enough: the sample must really print as 1,5, or the key test would
    // pass without testing anything.
    return std::setlocale(LC_NUMERIC, "comma") != nullptr && ardeno::format("%.1f", 1.5) == "1,5";
}

}  // namespace

TEST(PrismelFramebufferCache, KeysCarrySizeOptionsAndTheTextureOnlyMark) {
    EXPECT_EQ(PrismelFramebufferCache::hashForSize({1024, 768}, GPUTextureOptions{}, false),
              "1024.0x768.0-9729:9729:33071:33071:6408:32993:5121");
    // The fraction stays in the key, and the suffix keeps a texture-only framebuffer apart from a
    // full one of the same size and options.
    EXPECT_EQ(PrismelFramebufferCache::hashForSize({100.5, 50}, GPUTextureOptions{}, true),
              "100.5x50.0-9729:9729:33071:33071:6408:32993:5121-NOFB");
}

// The GTK application runs under the user's locale; the keys must not change form with it.
TEST(PrismelFramebufferCache, KeysKeepTheirFormUnderADecimalCommaLocale) {
    ardeno::test::TempDirectory dir;
    if (!useDecimalCommaLocale(dir.path())) GTEST_SKIP() << "no decimal-comma locale could be made";
    // Built while the comma is in force. A key that followed the locale would begin 100,5x50,0 and
    // name a different slot from the one used under the C locale.
    const std::string key = PrismelFramebufferCache::hashForSize({100.5, 50}, GPUTextureOptions{}, false);
    // Locale and environment belong to the whole process, so both are reset for the tests that
    // follow.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(key, "100.5x50.0-9729:9729:33071:33071:6408:32993:5121");
}

TEST(PrismelFramebufferCache, IdleFramebuffersAreReusedLastInFirstOut) {
    cache().purgeAllUnassignedFramebuffers();
    const Size size{640, 480};
    const std::string key = PrismelFramebufferCache::hashForSize(size, GPUTextureOptions{}, false);
    auto a = cache().fetchFramebufferForSize(size, false);
    auto b = cache().fetchFramebufferForSize(size, false);
    EXPECT_EQ(a->framebufferReferenceCount(), 1u);
    // The order matters: b goes back last, so the next fetch must return b and the one after it a.
    a->unlock();
    b->unlock();
    drainQueue();
    EXPECT_EQ(cache().typeCount(key), 2);

    auto first = cache().fetchFramebufferForSize(size, false);
    EXPECT_EQ(first, b);
    EXPECT_EQ(cache().typeCount(key), 1);
    auto second = cache().fetchFramebufferForSize(size, false);
    EXPECT_EQ(second, a);
    EXPECT_EQ(cache().typeCount(key), 0);
    // Both idle framebuffers are in use again, so the pool has to create a new one.
    auto third = cache().fetchFramebufferForSize(size, false);
    EXPECT_NE(third, a);
    EXPECT_NE(third, b);
    for (auto& f : {first, second, third}) f->unlock();
    cache().purgeAllUnassignedFramebuffers();
    drainQueue();
}

TEST(PrismelFramebufferCache, TextureOnlyAndFullFramebuffersNeverShareASlot) {
    cache().purgeAllUnassignedFramebuffers();
    const Size size{32, 16};
    auto full = cache().fetchFramebufferForSize(size, false);
    EXPECT_FALSE(full->missingFramebuffer());
    EXPECT_NE(full->framebuffer(), 0u);
    full->unlock();
    drainQueue();
    auto textureOnly = cache().fetchFramebufferForSize(size, true);
    // An idle full framebuffer of the same size is waiting at this point, and the fetch must pass
    // it over.
    EXPECT_NE(textureOnly, full);
    EXPECT_TRUE(textureOnly->missingFramebuffer());
    EXPECT_EQ(textureOnly->framebuffer(), 0u);
    textureOnly->unlock();
    drainQueue();
    EXPECT_EQ(cache().fetchFramebufferForSize(size, false), full);
    // The fetch just above returned this same object locked, so unlocking it through full balances
    // that fetch.
    full->unlock();
    cache().purgeAllUnassignedFramebuffers();
    drainQueue();
}

TEST(PrismelFramebufferCache, PurgeForgetsIdleFramebuffersButNotHeldOnes) {
    cache().purgeAllUnassignedFramebuffers();
    const Size size{8, 8};
    auto idle = cache().fetchFramebufferForSize(size, false);
    auto held = cache().fetchFramebufferForSize(size, false);
    idle->unlock();
    drainQueue();
    cache().purgeAllUnassignedFramebuffers();
    drainQueue();
    EXPECT_EQ(cache().idleFramebufferCount(), 0u);
    auto fresh = cache().fetchFramebufferForSize(size, false);
    // The variable idle still owns the old object, so a new framebuffer cannot turn up at its
    // address and make this comparison misleading.
    EXPECT_NE(fresh, idle);
    // A framebuffer held across the purge returns to the pool normally afterwards.
    held->unlock();
    drainQueue();
    EXPECT_EQ(cache().fetchFramebufferForSize(size, false), held);
    fresh->unlock();
    held->unlock();
    cache().purgeAllUnassignedFramebuffers();
    drainQueue();
}

// The system's low-memory warning, as GIO's monitor sends it, empties both pools of idle memory.
TEST(PrismelFramebufferCache, TheLowMemoryWarningLetsGoOfIdleFramebuffersAndReadbackBuffers) {
    auto idle = cache().fetchFramebufferForSize({32, 32}, false);
    idle->unlock();
    { ardeno::Bitmap released = ardeno::Bitmap::rgba(1024, 512); }  // its 2 MiB wait to be reused
    drainQueue();
    // At least one, not exactly one, because this test does not purge first and earlier tests may
    // have left others idle.
    ASSERT_GE(cache().idleFramebufferCount(), 1u);
    GMemoryMonitor* monitor = g_memory_monitor_dup_default();
    ASSERT_NE(monitor, nullptr);
    // Emitting the signal by hand runs the connected handlers before the call returns. What they
    // put on the queue is waited for by the drain below.
    g_signal_emit_by_name(monitor, "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
    g_object_unref(monitor);
    drainQueue();
    EXPECT_EQ(cache().idleFramebufferCount(), 0u);
    // The return value tells what this call itself released, so 0 means the warning had already
    // emptied the buffers.
    EXPECT_EQ(ardeno::releaseIdlePixelBuffers(), 0u);
}

// Large idle framebuffers (full-resolution work) go back after a short idle time; small ones (the
// previews') stay for reuse. Reused in time, a large one is kept.
TEST(PrismelFramebufferCache, LargeIdleFramebuffersGoBackAfterTheIdleDelay) {
    cache().purgeAllUnassignedFramebuffers();
    // The threshold is 64 * 64 * 4 = 16384 bytes, exactly what the larger framebuffer takes at
    // four bytes per pixel, so reaching the limit already counts as large. The 16x16 one takes
    // 1024 and stays below it.
    cache().setLargeFramebufferPolicy(64 * 64 * 4, std::chrono::milliseconds(300));
    auto large = cache().fetchFramebufferForSize({64, 64}, false);
    auto small = cache().fetchFramebufferForSize({16, 16}, false);
    large->unlock();
    small->unlock();
    drainQueue();
    EXPECT_EQ(cache().fetchFramebufferForSize({64, 64}, false), large);  // reused within the delay
    large->unlock();
    drainQueue();
    const auto framebuffers = PrismelFramebuffer::liveFramebufferObjects();
    // Drops the test's own reference. Otherwise the object would outlive its removal from the pool
    // and the live count would not fall.
    large.reset();
    // Three times the idle delay, which leaves a slow machine time to act on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    drainQueue();
    EXPECT_EQ(cache().idleFramebufferCount(), 1u);
    EXPECT_EQ(PrismelFramebuffer::liveFramebufferObjects(), framebuffers - 1);
    EXPECT_EQ(cache().fetchFramebufferForSize({16, 16}, false), small);
    small->unlock();
    cache().setLargeFramebufferPolicy(PrismelFramebufferCache::kDefaultLargeFramebufferBytes,
                                      PrismelFramebufferCache::kDefaultLargeFramebufferIdleDelay);
    cache().purgeAllUnassignedFramebuffers();
    drainQueue();
}

TEST(PrismelFramebuffer, FractionalSizeKeepsItsKeyButTheTextureIsWhole) {
    auto fb = cache().fetchFramebufferForSize({100.5, 50}, false);
    EXPECT_EQ(fb->size().width, 100.5);
    const auto pixels = fb->newCGImageFromFramebufferContents();  // releases the fetch lock
    // The fraction is cut off and not rounded up: a width of 100.5 gives 100 pixels.
    EXPECT_EQ(pixels.width(), 100);
    EXPECT_EQ(pixels.height(), 50);
}

TEST(PrismelFramebuffer, DisabledCountingMakesUnlockHarmless) {
    auto fb = std::make_shared<PrismelFramebuffer>(Size{4, 4});
    fb->disableReferenceCounting();
    // With counting on, unlocking more often than locking stops the program; with it off, the
    // count stays at 0.
    for (int i = 0; i < 5; ++i) fb->unlock();
    EXPECT_EQ(fb->framebufferReferenceCount(), 0u);
}

TEST(PrismelFramebufferDeathTest, UnlockingOnceTooOftenStopsWithTheOverReleaseMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first unlock balances the fetch and brings the count to 0, so the second is one too
    // many. The expected text is a regular expression, hence the escaped question mark.
    EXPECT_DEATH(
        {
            auto fb = cache().fetchFramebufferForSize({4, 4}, false);
            fb->unlock();
            drainQueue();
            fb->unlock();
        },
        "Tried to overrelease a framebuffer, did you forget to call -useNextFrameForImageCapture before "
        "using "
        "-imageFromCurrentFramebuffer\\?");
}
