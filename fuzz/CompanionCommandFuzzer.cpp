// A "WorkspaceCommand" text from the hub, and the companion payloads read with the same rules.
#include "FuzzSupport.hpp"
#include "ZorlanCore/RemoteCommand.hpp"
#include "ZorlanCore/RemoteCommandJournal.hpp"
#include "ZorlanCore/RemoteWorkspaceModels.hpp"

namespace {

using namespace zorlan;

// What decodes writes back to text that decodes to the same value, and writing that again changes nothing.
template <typename T>
void checkRoundTrip(const Decoded<T>& decoded, Decoded<T> (*fromJson)(const Json&)) {
    if (!decoded) {
        FUZZ_CHECK(!decoded.error().description().empty());
        return;
    }
    const std::string text = RemoteJSON::encode(*decoded);
    // The direct writer and the sorted tree agree byte for byte.
    FUZZ_CHECK(text == RemoteJSON::text(toJson(*decoded)));
    const auto again = RemoteJSON::decode(text, fromJson);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *decoded);
    FUZZ_CHECK(RemoteJSON::encode(*again) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);

    const auto command = RemoteJSON::decode(text, remoteCommandFromJson);
    checkRoundTrip(command, remoteCommandFromJson);
    if (command) {
        // Judged against a device that publishes exactly its target, one second before it expires, a command can
        // only be refused for what it holds itself.
        (void)RemoteCommandValidation::rejection(*command, std::nullopt, 1'800'000'000);
        RemoteDevice published{command->deviceID, "Mac", true, {}};
        RemotePanel panel;
        panel.id = command->panelID;
        panel.runtimeEpoch = command->runtimeEpoch;
        panel.revision = command->expectedRevision;
        for (const auto& id : command->itemIDs)
            panel.items.push_back({id, "", "", "", {}, false, false, false, {command->action}, true});
        published.panels.push_back(panel);
        const double now = static_cast<double>(command->expiresAt) - 1;
        const auto refusal = RemoteCommandValidation::rejection(*command, published, now);
        if (refusal) {
            FUZZ_CHECK(*refusal == "protocol_version" || *refusal == "invalid_items" ||
                       *refusal == "confirmation_required" || *refusal == "unexpected_folder" ||
                       *refusal == "invalid_folder");
        }
    }

    checkRoundTrip(RemoteJSON::decode(text, commandResultFromJson), commandResultFromJson);
    checkRoundTrip(RemoteJSON::decode(text, remoteDeviceFromJson), remoteDeviceFromJson);
    checkRoundTrip(RemoteJSON::decode(text, remotePanelFromJson), remotePanelFromJson);
    checkRoundTrip(RemoteJSON::decode(text, remoteItemFromJson), remoteItemFromJson);
    checkRoundTrip(RemoteJSON::decode(text, workspaceDeltaFromJson), workspaceDeltaFromJson);
    checkRoundTrip(RemoteJSON::decode(text, workspaceSnapshotFromJson), workspaceSnapshotFromJson);

    // A date read from the text itself is written back to a date that reads the same.
    if (const auto moment = RemoteJSON::decodeDate(text))
        FUZZ_CHECK(RemoteJSON::decodeDate(RemoteJSON::encodeDate(*moment)) == moment);
    return 0;
}
