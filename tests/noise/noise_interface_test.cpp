// NoiseInterface: the identity that the renderer's registry sees, and destroy.
#include "noise/noise_interface.h"

#include <gtest/gtest.h>

namespace {

TEST(NoiseInterface, IdentityAsTheRendererSeesIt) {
    NoiseInterface service;
    PluginInterface& iface = service;
    EXPECT_EQ(iface.interfaceId(), KivoUtils::EXT_COMMON_TEXTURE_NOISE);
    EXPECT_EQ(iface.interfaceId(), 2007110601ull);
    EXPECT_STREQ(iface.interfaceName(), "EXT_COMMON_TEXTURE_NOISE");
    EXPECT_EQ(iface.ownerPlugin(), nullptr);
    EXPECT_EQ(service.refCount, 0);
    EXPECT_EQ(service.permutation.size(), 256u);
    EXPECT_EQ(service.gradients.size(), 256u);
    // The host holds the service by its PluginInterface address; as the first base it is the
    // object's own address.
    EXPECT_EQ(static_cast<void*>(&iface), static_cast<void*>(&service));
}

TEST(NoiseInterface, DestroyDeletesTheObject) {
    struct Probe : NoiseInterface {
        explicit Probe(bool* deleted) : deleted(deleted) {}
        ~Probe() override { *deleted = true; }
        bool* deleted;
    };
    bool deleted = false;
    NoiseInterface* service = new Probe(&deleted);
    service->destroy();
    EXPECT_TRUE(deleted);
}

}  // namespace
