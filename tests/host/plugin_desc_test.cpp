/*
 * Checks what a descriptor tells its host when it is registered and unregistered. The recording
 * host keeps the calls in order, and the tests compare their kinds, the descriptor passed and the
 * rows that arrived. Registration announces the class first and its rows second, and the second
 * call is left out when the descriptor has no rows.
 */
#include "host/plugin_desc.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/parameter_list.h"
#include "tests/harness/test_plugin_host.h"

namespace {

using harness::TestPluginHost;
using KivoUtils::PluginId;
using CallKind = TestPluginHost::CallKind;

class TestDesc : public KivoUtils::KivoPluginDesc {
public:
    using KivoPluginDesc::KivoPluginDesc;
    PluginId getClassId() override { return 1; }
    PluginBase* newPlugin(void*) override { return nullptr; }
    void deletePlugin(PluginBase* instance) override { delete instance; }
    int supportsInterface(PluginId) override { return 0; }
    const char* getName() override { return "Test"; }
};

// Reduces the log to the kinds of call, so that one comparison covers both their order and their
// number.
std::vector<CallKind> kindsOf(const TestPluginHost& host) {
    std::vector<CallKind> kinds;
    for (const auto& call : host.calls) kinds.push_back(call.kind);
    return kinds;
}

TEST(KivoPluginDesc, RegistersTheClassThenItsRows) {
    KivoUtils::KivoParameterListDesc rows;
    rows.addParamInt("count", 1, -1, nullptr, nullptr);
    TestDesc desc(&rows);
    TestPluginHost host;
    host.addRowsResult = 0;  // the result is not looked at

    // A null host makes both calls return at once.
    desc.registerPlugin(nullptr);
    desc.unregisterPlugin(nullptr);

    desc.registerPlugin(&host);
    EXPECT_EQ(kindsOf(host),
              (std::vector<CallKind>{CallKind::AddPluginClass, CallKind::AddParameterRows}));
    EXPECT_EQ(host.calls[0].desc, &desc);
    EXPECT_EQ(host.calls[1].desc, &desc);
    EXPECT_EQ(host.rowNamesFor(&desc), std::vector<std::string>{"count"});
    EXPECT_TRUE(host.hasClass(&desc));

    desc.unregisterPlugin(&host);
    // Only the last call is checked, since the log still holds the two from registration.
    EXPECT_EQ(host.calls.back().kind, CallKind::RemovePluginClass);
    EXPECT_EQ(host.calls.back().desc, &desc);
    EXPECT_FALSE(host.hasClass(&desc));
}

TEST(KivoPluginDesc, WithoutRowsOnlyTheClassIsRegistered) {
    TestDesc desc(nullptr);
    TestPluginHost host;
    desc.registerPlugin(&host);
    EXPECT_EQ(kindsOf(host), std::vector<CallKind>{CallKind::AddPluginClass});
    // Null, not an empty vector, shows that addParameterRows was not called: the host would have
    // stored an entry even for null rows.
    EXPECT_EQ(host.rowsFor(&desc), nullptr);
}

}  // namespace
