/*
 * Keeps preference suites in memory behind a mutex, one set for each System. The accessor builds
 * the set on first use through processWide, and later calls reach the same object.
 */
#include "MacPlatform/SystemDefaults.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "MacPlatform/System.hpp"

namespace mac {

namespace {

class ScriptedSystemDefaults final : public SystemDefaults {
public:
    std::optional<zorlan::Json> suite(const std::string& name) const override {
        std::lock_guard lock(mutex_);
        const auto found = suites_.find(name);
        if (found == suites_.end()) return std::nullopt;
        return found->second;
    }
    void setSuite(const std::string& name, zorlan::Json values) override {
        std::lock_guard lock(mutex_);
        if (values.is_object())
            suites_[name] = std::move(values);
        else
            suites_.erase(name);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, zorlan::Json> suites_;
};

struct DefaultsSlot {
    std::shared_ptr<ScriptedSystemDefaults> defaults = std::make_shared<ScriptedSystemDefaults>();
};

const ProcessWideKey defaultsSlotKey{"SystemDefaults"};

}  // namespace

SystemDefaults& System::systemDefaults() {
    // The System's map keeps the slot alive, so the reference stays valid after the temporary
    // pointer is gone. The slot is const, but the store it points to can still change.
    return *processWide<DefaultsSlot>(defaultsSlotKey, [] { return DefaultsSlot{}; })->defaults;
}

}  // namespace mac
