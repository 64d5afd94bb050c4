/*
 * Pins down how Apple event descriptors pack codes, index lists and coerce values, and what
 * sending an event answers on the host and on the simulated Mac. A failed send comes back as
 * std::unexpected with an error code, while a failed coercion or list lookup is an empty result.
 */
#include <gtest/gtest.h>

#include "MacPlatform/AppleEvents.hpp"
#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {
namespace {

TEST(AppleEventsTest, CodesFoldTheirBytesFirstMostSignificant) {
    // 'd' is 0x64, 'o' 0x6F, 'c' 0x63 and 'u' 0x75, so the first character lands in the top byte.
    EXPECT_EQ(fourCC("docu"), 0x646F6375u);
    EXPECT_EQ(fourCC("1500"), 0x31353030u);
    // The trailing spaces belong to the code and must survive the round trip.
    EXPECT_EQ(fourCCText(fourCC("ID  ")), "ID  ");
}

TEST(AppleEventsTest, ListsAreOneBasedAndAMissingItemReadsAsNone) {
    AEDescriptor list = AEDescriptor::list({AEDescriptor::int32(4), AEDescriptor()});
    // The empty descriptor still takes a place: it counts towards the two items, yet index 2 reads
    // as none, just like 0 and 3, which lie outside the list.
    EXPECT_EQ(list.numberOfItems(), 2u);
    EXPECT_FALSE(list.atIndex(0));
    EXPECT_EQ(list.atIndex(1), AEDescriptor::int32(4));
    EXPECT_FALSE(list.atIndex(2));
    EXPECT_FALSE(list.atIndex(3));
    EXPECT_EQ(AEDescriptor::int32(4).numberOfItems(), 0u);
}

TEST(AppleEventsTest, CoercionsThatCanFail) {
    // An `expected` of nullopt means the coercion must fail rather than guess: 2 is no boolean
    // although it is non-zero, and a plain path is no file URL.
    const struct {
        const char* name;
        AEDescriptor value;
        FourCharCode type;
        std::optional<AEDescriptor> expected;
    } cases[] = {
        {"long to bool", AEDescriptor::int32(1), fourCC("bool"), AEDescriptor::boolean(true)},
        {"long 2 to bool", AEDescriptor::int32(2), fourCC("bool"), std::nullopt},
        {"enum true to bool", AEDescriptor::enumerated(fourCC("true")), fourCC("bool"), AEDescriptor::boolean(true)},
        {"text to bool", AEDescriptor::text("yes"), fourCC("bool"), std::nullopt},
        {"text number to long", AEDescriptor::text("0"), fourCC("long"), AEDescriptor::int32(0)},
        {"missing value to long", AEDescriptor::typeCode(fourCC("msng")), fourCC("long"), std::nullopt},
        {"file URL text to furl", AEDescriptor::text("file:///a"), fourCC("furl"), AEDescriptor::fileURL("file:///a")},
        {"path text to furl", AEDescriptor::text("/a"), fourCC("furl"), std::nullopt},
        {"no descriptor", AEDescriptor(), fourCC("long"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.coerce(c.type), c.expected);
    }
    EXPECT_EQ(AEDescriptor::record().coerce(fourCC("obj "))->descriptorType(), fourCC("obj "));
}

TEST(AppleEventsTest, TheHostHasNoApplicationsToSendTo) {
    const AEDescriptor event = AEDescriptor::appleEvent(fourCC("core"), fourCC("getd"), 1);
    EXPECT_EQ(HostSystem::shared().appleEvents().send(event, 19, 20), std::unexpected(procNotFound));
}

TEST(AppleEventsTest, TheSimulatedMacAnswersOnlyItsScriptableApplications) {
    SimulatedMac sim;
    sim.simulatedAppleEvents().addApplication(10, SimScriptingTerms{});
    AEDescriptor count = AEDescriptor::appleEvent(fourCC("core"), fourCC("cnte"), 10);
    count.setParam(fourCC("----"), AEDescriptor::null());
    count.setParam(fourCC("kocl"), AEDescriptor::typeCode(fourCC("docu")));
    // The reply carries its result under the same "----" key that the request used for its direct
    // object.
    const auto reply = sim.appleEvents().send(count, 19, 20);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->param(fourCC("----")), AEDescriptor::int32(0));

    AEDescriptor elsewhere = AEDescriptor::appleEvent(fourCC("core"), fourCC("cnte"), 11);
    EXPECT_EQ(sim.appleEvents().send(elsewhere, 19, 20), std::unexpected(procNotFound));

    // The event is the one answered above, so only the changed permission can cause the error.
    sim.simulatedAppleEvents().setPermission(10, SimAutomationPermission::needsConsent);
    EXPECT_EQ(sim.appleEvents().send(count, 19, 20), std::unexpected(errAEEventWouldRequireUserConsent));
}

}  // namespace
}  // namespace mac
