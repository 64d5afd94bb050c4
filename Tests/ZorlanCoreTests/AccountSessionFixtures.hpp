/*
 * Lets a test run an account session without a real secret store or network. The test fills the
 * store's items and the transport's script, runs a flow, then reads back what was stored and sent.
 * Nothing here locks, so both objects are meant for use on one thread.
 */
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/AccountSession.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan::testing {

// A secret store in memory whose operations can be made to fail.
class MemorySecretStore final : public AccountSecretStore {
public:
    std::map<std::string, std::string> items;
    bool failReads = false, failWrites = false, failDeletes = false;
    // Counts successful writes alone; a failing one returns before the increment and leaves items
    // unchanged.
    int writes = 0;

    // A missing name is a success with an empty optional, so callers can tell it from a store that
    // failed.
    Task<AccountResult<std::optional<std::string>>> read(std::string name) override {
        if (failReads) co_return std::unexpected(AccountError::storage());
        const auto found = items.find(name);
        if (found == items.end()) co_return std::optional<std::string>();
        co_return std::optional<std::string>(found->second);
    }
    Task<AccountResult<void>> write(std::string value, std::string name) override {
        if (failWrites) co_return std::unexpected(AccountError::storage());
        ++writes;
        items[name] = std::move(value);
        co_return AccountResult<void>{};
    }
    Task<AccountResult<void>> deleteItem(std::string name) override {
        if (failDeletes) co_return std::unexpected(AccountError::storage());
        items.erase(name);
        co_return AccountResult<void>{};
    }
};

// A transport that answers from a script, each answer after its delay on the executor's clock, and records every
// request. An empty script answers as a network without connection would.
class ScriptedTransport final : public AccountTransport {
public:
    struct Step {
        std::expected<AccountHttpReply, AccountTransportFailure> outcome;
        double delay = 0;
    };
    std::deque<Step> script;
    std::vector<AccountHttpRequest> requests;

    void reply(int status, std::string body, double delay = 0) {
        script.push_back({AccountHttpReply{status, std::move(body)}, delay});
    }
    void fail(double delay = 0) { script.push_back({std::unexpected(AccountTransportFailure{}), delay}); }
    // Tokens go into the JSON unescaped, so they must not contain quotes or backslashes.
    void token(const std::string& access, const std::string& refresh, std::int64_t expiresIn = 3600,
               double delay = 0) {
        reply(200,
              R"({"access_token":")" + access + R"(","refresh_token":")" + refresh +
                  R"(","expires_in":)" + std::to_string(expiresIn) + "}",
              delay);
    }
    int count(const std::string& suffix) const {
        int n = 0;
        for (const auto& request : requests) n += request.url.ends_with(suffix);
        return n;
    }

    Task<std::expected<AccountHttpReply, AccountTransportFailure>> send(AccountHttpRequest request) override {
        // Recorded before any wait, so a test can see a request whose answer is still to come.
        requests.push_back(request);
        Step step{std::unexpected(AccountTransportFailure{}), 0};
        if (!script.empty()) {
            // Taken before the delay: overlapping requests get their answers in the order of
            // sending, and a cancelled request has still used up its step.
            step = script.front();
            script.pop_front();
        }
        if (step.delay > 0) {
            const bool slept = co_await sleepFor(step.delay);
            if (!slept) throw CancelledError();  // as a real client's wait ends
        }
        co_return step.outcome;
    }
};

}  // namespace zorlan::testing
