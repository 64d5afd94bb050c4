// Arrangement edits, the minimap drag, adoption of a window list and grouping by document type.
#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanModeContracts/NativeScrollProjection.hpp"
#include "ZorlanStripCore/StripTypeOrdering.hpp"
#include "ZorlanStripRuntime/StripArrangementResizePlan.hpp"
#include "ZorlanStripRuntime/StripArrangementTransaction.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntime/StripRuntimeOrdering.hpp"

namespace zorlan {

namespace {

// Of the four texts, the first two belong to edits that stop before the strip disarms anything,
// while the last two follow sizes that may already have changed on screen and come together with
// disarmed input. In all four cases `arrangement_` still holds the order from before the edit.
const char* const editFailedText = "Не удалось составить группу с этими размерами. Прежний порядок сохранён.";
const char* const editRejectedText = "Группа не применена: одно из окон сейчас недоступно или не поддерживает размер.";
const char* const editPartialText =
    "Приложение ограничило раскладку. Часть окон могла изменить размер. Нажмите «Разместить окна» для продолжения.";
const char* const editUnfittedText =
    "Минимальные размеры окон не помещаются в группу. Часть размеров изменилась; нажмите «Разместить окна» для "
    "продолжения.";

// The window an edit is about: the one it names, or for moves and orderings the selected one, which stays selected.
std::optional<WindowToken> focusOf(const StripArrangementAction& action, const std::optional<WindowToken>& selected) {
    return std::visit(
        [&](const auto& edit) -> std::optional<WindowToken> {
            using Edit = std::decay_t<decltype(edit)>;
            // The branch is chosen at compile time, so a payload type without a `window` member
            // still compiles. An alternative missing from this list silently falls back to the
            // selected window, so a new edit that names its own window has to be added here.
            if constexpr (std::is_same_v<Edit, StripArrangementAction::Group> ||
                          std::is_same_v<Edit, StripArrangementAction::Ungroup> ||
                          std::is_same_v<Edit, StripArrangementAction::Presentation> ||
                          std::is_same_v<Edit, StripArrangementAction::Height> ||
                          std::is_same_v<Edit, StripArrangementAction::Equalize> ||
                          std::is_same_v<Edit, StripArrangementAction::Width>)
                return edit.window;
            else
                return selected;
        },
        action.payload);
}

// Keeps the column order, on which callers rely: `moveIndicatorColumn` compares two such lists
// element by element, and the type ordering takes the list as the current sequence.
std::vector<Uuid> columnIds(const std::vector<StripArrangementColumn>& columns) {
    std::vector<Uuid> ids;
    ids.reserve(columns.size());
    for (const auto& column : columns) ids.push_back(column.id);
    return ids;
}

}  // namespace

// Everything `planEdit` works out, held by `editTask` across its suspension so that later steps
// don't depend on `windows_` staying the same. Frames in `planned` are at scroll offset zero,
// whereas frames in `targets` already have `offset` subtracted and are projected for the screen.
// `targets` is empty when no window has to be resized.
struct StripModeRuntime::EditPlan {
    StripArrangement ordered;
    std::vector<StripArrangementItem> planned;
    std::unordered_map<WindowToken, NativeWindowIdentity> identities;
    double offset = 0;  // the scroll offset that centres the edited column
    std::vector<StripArrangementTarget> targets;
};

// ---- Edits ----

bool StripModeRuntime::stillCurrent(const Uuid& generation, const NativePlacementContext& context) {
    // The guard for work that resumes after a wait: the same run must still be going, not be
    // exiting, and the displays must still match the context the plan was made for. The check
    // handed to the transaction also demands that input isn't suspended.
    return isRunning_ && generation_ == generation && !exiting_ && ready() && context.isActive(backend_->displays());
}

// Starts an edit and returns; the result arrives later through `editTask`. When a guard fails,
// nothing is started and no status is reported. Otherwise all motion is stopped first, because the
// plan brings its own scroll offset and a running animation or gesture would keep changing the old
// one.
void StripModeRuntime::editArrangement(const StripArrangementAction& action,
                                       std::optional<std::vector<std::string>> typeOrder) {
    releaseEndedArrangement();
    if (!arrangementAvailable()) return;
    if (windows_.empty() || !context_ || !lease_) return;
    const auto focus = focusOf(action, selectedToken());

    // Raised before the task is spawned, since the end of that task is what lowers it again.
    isArranging_ = true;
    if (focusTask_) focusTask_->cancel();
    focusTask_.reset();
    clock_.stop();
    animator().stop();
    gestureOffset_.reset();
    publishControls();
    // Context and lease are passed as copies, so the task goes on with the values the edit began
    // with even if the members are replaced meanwhile. `stillCurrent` later tells whether they
    // still apply.
    arrangementTask_ =
        spawn(editTask(relay_, generation_, action, *context_, focus, std::move(typeOrder), *lease_), "strip edit");
}

// Works out the whole edit without writing a window or changing the strip's own state. It
// refreshes the affected frames, applies the action to a copy of the arrangement, sorts by type,
// computes frames, centres the edited column and lists the windows to resize. The first failing
// step ends the plan with its error, so a caller may simply drop it.
std::expected<StripModeRuntime::EditPlan, StripError> StripModeRuntime::planEdit(
    const StripArrangementAction& action, const NativePlacementContext& context,
    const std::optional<WindowToken>& focus, const std::optional<std::vector<std::string>>& typeOrder,
    const Uuid& generation) {
    const StripRect& viewport = context.viewport;
    StripArrangement copy = arrangement_;
    const auto affected = StripArrangementResizePlan::members(action, copy);

    // Only the windows the edit may resize are read again; the others keep the frames the strip holds.
    std::vector<StripArrangementItem> items;
    items.reserve(windows_.size());
    for (const auto& window : windows_) {
        const auto& token = window.identity.token;
        if (affected.contains(token)) {
            // Tested ahead of every read, so a cancelled edit or a restarted strip stops at the
            // next affected window instead of reading through the rest.
            if (isCancelled() || !isRunning_ || generation_ != generation)
                return std::unexpected(StripError::invalidState);
            const auto read = backend_->inspect(window.identity);
            // One unusable window fails the whole edit: a frame that is out of date, blocked or on
            // another space would give sizes that don't belong to this strip. The null test has to
            // come first, as the others dereference `read`.
            if (!read || !read->geometryIsCurrent || read->blockReason || read->spaceID != context.spaceID)
                return std::unexpected(StripError::invalidState);
            items.push_back({token, read->frame, read->sizeWritable});
        } else {
            // A window whose capability hasn't been recorded counts as not resizable.
            const auto capability = resizeCapabilities_.find(token);
            items.push_back(
                {token, window.frameAtZeroOffset, capability != resizeCapabilities_.end() && capability->second});
        }
    }

    // The empty set means that no window is retired here; an edit rearranges the windows the strip
    // has, and removal goes through `adoptArrangement`.
    if (auto synchronized = copy.synchronize(items, {}, focus); !synchronized)
        return std::unexpected(synchronized.error());
    const auto proposal = copy.proposing(action, viewport);
    if (!proposal) return std::unexpected(proposal.error());
    // Sorting comes after the action, so with grouping on, any edit ends in type order, including
    // a move that would have broken it. With grouping off the proposal passes through unchanged.
    auto ordered = typeOrdered(*proposal, typeOrder);
    if (!ordered) return std::unexpected(ordered.error());
    auto planned = ordered->frames(viewport);
    if (!planned) return std::unexpected(planned.error());
    // A plan without windows has no column to centre; synchronising a non-empty list never gives one.
    if (planned->empty()) return std::unexpected(StripError::invalidValue);

    EditPlan plan{std::move(*ordered), std::move(*planned), {}, 0, {}};
    for (const auto& window : windows_) plan.identities.emplace(window.identity.token, window.identity);

    // Without a focus, or with one absent from the plan, the first planned window is the one to
    // centre on.
    auto reference = plan.planned.begin();
    if (focus) {
        const auto found = std::find_if(plan.planned.begin(), plan.planned.end(),
                                        [&](const StripArrangementItem& item) { return item.token == *focus; });
        if (found != plan.planned.end()) reference = found;
    }
    // The column is as wide as its widest window, so stacked windows of 600 and 640 are centred as
    // 640. The reference window's own width serves when no column or no planned member is found.
    double width = reference->frame.width;
    if (const auto column = plan.ordered.column(reference->token)) {
        bool found = false;
        double widest = 0;
        for (const auto& item : plan.planned) {
            if (std::find(column->windows.begin(), column->windows.end(), item.token) == column->windows.end())
                continue;
            widest = found ? std::max(widest, item.frame.width) : item.frame.width;
            found = true;
        }
        if (found) width = widest;
    }
    // Centred in the scroll viewport, as navigation centres: the full viewport would leave the column under a
    // pinned band, and the next re-centring would jump.
    const StripRect scrolling = scrollViewport(context);
    // With a scroll viewport at x 100 and 1000 wide, a column at x 900 and 600 wide gives (900 -
    // 100) - (1000 - 600) * 0.5 = 600. Drawn at 900 - 600 = 300, its middle is 600, the middle of
    // the viewport. A column near the start gives a negative offset.
    plan.offset = (reference->frame.x - scrolling.x) - (scrolling.width - width) * 0.5;

    std::unordered_map<WindowToken, StripRect> observed;
    for (const auto& item : items) observed.insert_or_assign(item.token, item.frame);
    const auto changes = StripArrangementResizePlan::changes(plan.planned, observed);
    if (!changes) return std::unexpected(changes.error());
    // A target that can't be projected, or whose identity is unknown, fails the plan while no
    // window has been touched yet.
    for (const auto& change : *changes) {
        const auto identity = plan.identities.find(change.token);
        StripRect at = change.frame;
        at.x -= plan.offset;
        const auto projected = NativeScrollProjection::frame(at, context, false);
        if (identity == plan.identities.end() || !projected) return std::unexpected(StripError::invalidValue);
        plan.targets.push_back({identity->second, *projected});
    }
    return plan;
}

// Runs on each way out of the task, early returns included, so the busy flag can't stay raised
// after a failed edit. The generation test keeps a task left over from an earlier run from
// clearing the flag and handle of the current one. Member pointers say which flag and task belong
// together.
StripModeRuntime::BusyTaskEnding::~BusyTaskEnding() {
    const auto held = relay.lock();
    StripModeRuntime* self = held ? held->runtime : nullptr;
    if (!self || self->generation_ != generation) return;
    self->*busy = false;
    (self->*task).reset();
    self->publishControls();
}

// Carries out one edit: plan, write the resized windows, fold the confirmed sizes back into the
// arrangement, then commit. The strip's arrangement and window list are replaced only after all of
// that has succeeded. The runtime may go away during the wait or inside a callback, so `self` is
// fetched again through the relay after such points and must not be used before that.
StripModeRuntime::Task StripModeRuntime::editTask(std::weak_ptr<Relay> relay, Uuid generation,
                                                  StripArrangementAction action, NativePlacementContext context,
                                                  std::optional<WindowToken> focus,
                                                  std::optional<std::vector<std::string>> typeOrder, ModeLease lease) {
    const auto runtime = [&relay]() -> StripModeRuntime* {
        const auto held = relay.lock();
        return held ? held->runtime : nullptr;
    };

    StripModeRuntime* self = runtime();
    if (!self) co_return;
    const BusyTaskEnding finish{relay, generation, &StripModeRuntime::isArranging_,
                                &StripModeRuntime::arrangementTask_};
    // Captures `self` by reference, so it uses the pointer fetched again after the wait, not the
    // one from the start.
    const auto report = [&](const char* text) {
        if (self->onStatus) self->onStatus(L(text));
    };

    auto planned = self->planEdit(action, context, focus, typeOrder, generation);
    if (!planned) {
        // The workspace cancels edits without renewing the generation; nothing was wrong with the group then.
        if (!isCancelled() && self->isRunning_ && self->generation_ == generation) report(editFailedText);
        co_return;
    }
    EditPlan plan = std::move(*planned);

    // A pure reordering changes no size: the transaction, which refuses an empty list, is not needed.
    StripArrangementResult written{StripArrangementResult::Status::completed, 0, {}};
    if (!plan.targets.empty()) {
        // Captures copies and asks the relay afresh at every call, as the runtime may be gone or
        // restarted while the windows are being written.
        StripArrangementTransaction::IsCurrent isCurrent = [relay, generation, context] {
            const auto held = relay.lock();
            StripModeRuntime* current = held ? held->runtime : nullptr;
            return current && !current->inputSuspended_ && current->stillCurrent(generation, context);
        };
        // `plan.targets` is moved out here; the steps below use the other fields of the plan.
        auto write = StripArrangementTransaction::run(std::move(plan.targets), context, lease, *self->backend_,
                                                      self->executor(), std::move(isCurrent));
        written = co_await std::move(write);
    }

    // An edit overtaken by a stop, a cancel or a display change ends without a message, as its
    // result no longer concerns the current strip.
    self = runtime();
    if (!self || isCancelled() || !self->stillCurrent(generation, context)) co_return;
    if (written.status == StripArrangementResult::Status::rejected) {
        report(editRejectedText);
        co_return;
    }
    // Some windows may have new sizes while `windows_` still describes the old ones. Input and
    // membership handling are disarmed so that neither acts on frames that no longer match the
    // screen.
    if (written.status == StripArrangementResult::Status::partial) {
        self->inputArmed_ = false;
        self->membershipArmed_ = false;
        report(editPartialText);
        co_return;
    }

    // A frame an application confirmed wins over the planned one: the model must describe the window as it is.
    const StripRect& viewport = context.viewport;
    // Planned frames go in first and confirmed ones overwrite them: with 800 planned and 820
    // confirmed, the model takes 820. Windows that weren't written keep their planned frame.
    std::unordered_map<WindowToken, StripRect> sizes;
    for (const auto& item : plan.planned) sizes.insert_or_assign(item.token, item.frame);
    for (const auto& [token, frame] : written.confirmed) sizes.insert_or_assign(token, frame);
    auto accepted = plan.ordered.acceptingSizes(sizes, viewport);
    // Starts as an error, so a refusal by `acceptingSizes` and a failure of `frames` end in the
    // same branch below.
    std::expected<std::vector<StripArrangementItem>, StripError> finals = std::unexpected(StripError::invalidValue);
    if (accepted) finals = accepted->frames(viewport);
    bool placeable = finals.has_value();
    if (placeable) {
        for (const auto& item : *finals) {
            StripRect at = item.frame;
            // The planned offset is kept although confirmed widths may differ, because the written
            // targets were already shifted by it.
            at.x -= plan.offset;
            if (!NativeScrollProjection::frame(at, context, false)) {
                placeable = false;
                break;
            }
        }
    }
    if (!placeable) {
        self->inputArmed_ = false;
        self->membershipArmed_ = false;
        report(editUnfittedText);
        co_return;
    }

    self->arrangement_ = std::move(*accepted);
    self->minimapDirty_ = true;
    // The new group order is stored and announced only now, so an edit that failed leaves the
    // saved order alone.
    if (typeOrder) {
        self->typeGroupOrder_ = *typeOrder;
        if (self->onTypeGroupOrderChanged) self->onTypeGroupOrderChanged(*typeOrder);
        // The callback may have stopped the strip.
        self = runtime();
        if (!self || self->generation_ != generation) co_return;
    }
    // The list is rebuilt in the order of the final frames, which makes the old `selectedIndex_`
    // meaningless; it is looked up again from the focus, or becomes 0 without one.
    std::vector<StripScrollWindow> windows;
    windows.reserve(finals->size());
    for (const auto& item : *finals) windows.push_back({plan.identities.at(item.token), item.frame});
    self->windows_ = std::move(windows);
    self->selectedIndex_ = 0;
    if (focus)
        if (const auto found = StripRuntimeOrdering::indexOf(self->windows_, *focus))
            self->selectedIndex_ = static_cast<int>(*found);
    auto& catalog = self->catalog();
    for (const auto& window : self->windows_) catalog.requestInspection(window.identity.token);
    // Lowered here rather than left to `finish`, so the controls published next already show the
    // edit as done.
    self->isArranging_ = false;
    self->publishControls();
    if (self->onStatus)
        self->onStatus(L("Раскладка обновлена. Колонок: %1$@, окон: %2$@.",
                         std::to_string(self->arrangement_.activeColumns().size()),
                         std::to_string(self->windows_.size())));
    // The status callback is outside code too and may have stopped the strip.
    self = runtime();
    if (!self || self->generation_ != generation) co_return;
    self->animate(plan.offset, plan.offset, true, false);
}

void StripModeRuntime::moveIndicatorColumn(const Uuid& source, const Uuid& target, const std::vector<Uuid>& expected,
                                           bool grouped) {
    // A drag over a stale picture of the strip does nothing.
    if (!arrangementAvailable() || grouped != groupsByType_) return;
    // The order counts as well as the members: the same columns in another sequence also make the
    // drag stale.
    if (expected != columnIds(arrangement_.activeColumns())) return;
    // The check above covers the active columns, but the new order is built over all columns, so
    // those outside the active set keep a place in it.
    const auto categories = StripTypeOrdering::categories(arrangement_.columns(), windowTypes_);
    const auto order =
        StripTypeOrdering::moving(columnIds(arrangement_.columns()), source, target, categories, grouped);
    if (!order) return;
    std::optional<std::vector<std::string>> typeOrder;
    // A grouped drag moves a type, so the group order is read off the moved columns and combined
    // with the stored one. It has to travel with the edit: `typeOrdered` would otherwise sort by
    // the stored order and undo the drag, turning b, a, a back into a, a, b. Columns without a
    // category add nothing.
    if (grouped) {
        std::vector<std::string> moved;
        for (const auto& id : *order)
            if (const auto category = categories.find(id); category != categories.end())
                moved.push_back(category->second);
        const auto groups = StripTypeOrdering::groupOrder(moved, {});
        typeOrder = StripTypeOrdering::groupOrder(typeGroupOrder_, groups);
    }
    editArrangement(StripArrangementAction::orderColumns(*order), std::move(typeOrder));
}

// ---- Adoption ----

bool StripModeRuntime::adoptArrangement(const std::vector<StripScrollWindow>& windows,
                                        const std::unordered_set<WindowToken>& retired,
                                        const std::optional<WindowToken>& selected) {
    // Takes over a window list without writing any window frame. On false, `arrangement_`,
    // `windows_` and the selection are as before, though the restoration record, titles and types
    // may already have been updated.
    if (!context_) return false;
    restoration_.record(restorationHints(windows, false), retired);

    auto titles = windowTitles_;
    for (const auto& window : windows) {
        const auto& identity = window.identity;
        // A title already held is kept, so the backend is asked just for windows that have none
        // yet.
        if (titles.contains(identity.token)) continue;
        if (auto title = backend_->windowTitle(identity)) {
            titles.emplace(identity.token, std::move(*title));
            continue;
        }
        // A window without a title gets the application name and its window number, or the general
        // word when the process or its name is unknown, as in "Окно · 42".
        std::string application = L("Окно");
        const auto process =
            std::find_if(currentProcesses_.begin(), currentProcesses_.end(),
                         [&](const StripCatalogProcess& each) { return each.processID == identity.processID; });
        if (process != currentProcesses_.end() && process->applicationName) application = *process->applicationName;
        titles.emplace(identity.token, application + " · " + std::to_string(identity.windowID));
    }
    setWindowTitles(std::move(titles));
    // Has to come before `typeOrdered` below, which sorts by the types stored here.
    updateWindowTypes(windows);

    std::vector<StripArrangementItem> items;
    items.reserve(windows.size());
    for (const auto& window : windows) {
        const auto capability = resizeCapabilities_.find(window.identity.token);
        items.push_back({window.identity.token, window.frameAtZeroOffset,
                         capability != resizeCapabilities_.end() && capability->second});
    }
    StripArrangement copy = arrangement_;
    if (!copy.synchronize(items, retired, selected)) return false;
    auto ordered = typeOrdered(copy, std::nullopt);
    if (!ordered) return false;
    const auto planned = ordered->frames(context_->viewport);
    if (!planned) return false;

    // The pointers lead into `windows` and are used up before `windows_` is replaced; `adopted`
    // holds copies.
    std::unordered_map<WindowToken, const NativeWindowIdentity*> identities;
    for (const auto& window : windows) identities.emplace(window.identity.token, &window.identity);
    std::vector<StripScrollWindow> adopted;
    adopted.reserve(planned->size());
    for (const auto& item : *planned) {
        const auto identity = identities.find(item.token);
        if (identity == identities.end()) return false;
        adopted.push_back({*identity->second, item.frame});
    }

    // Titles of retired windows are dropped only once the new arrangement is known to work, so a
    // failed adoption keeps them.
    if (!retired.empty()) {
        auto kept = windowTitles_;
        for (const auto& token : retired) kept.erase(token);
        setWindowTitles(std::move(kept));
    }
    arrangement_ = std::move(*ordered);
    minimapDirty_ = true;
    windows_ = std::move(adopted);
    if (selected) {
        if (const auto found = StripRuntimeOrdering::indexOf(windows_, *selected)) {
            selectedIndex_ = static_cast<int>(*found);
            return true;
        }
    }
    // Without a selected window in the list, the position is kept and clamped: index 4 with three
    // windows left becomes 2, and an empty list gives 0.
    selectedIndex_ = std::min(selectedIndex_, std::max(static_cast<int>(windows_.size()) - 1, 0));
    return true;
}

// ---- Grouping by document type ----

void StripModeRuntime::configureTypeGrouping(bool enabled, std::vector<std::string> order) {
    if (enabled == groupsByType_ && order == typeGroupOrder_) return;
    groupsByType_ = enabled;
    typeGroupOrder_ = std::move(order);
    // Remembers the request, since the strip may be busy now. Switching grouping off moves
    // nothing, because `typeOrdered` then returns the arrangement as it is.
    needsTypeOrdering_ = true;
    applyTypeOrderingIfNeeded();
    // The minimap shows the grouping at once, even when the reordering has to wait for a quiet strip.
    publishMinimap();
}

void StripModeRuntime::applyTypeOrderingIfNeeded() {
    // The early returns here and just below leave `needsTypeOrdering_` set, so a later call tries
    // again once the strip is quiet.
    if (!needsTypeOrdering_ || !arrangementAvailable()) return;
    if (animator().isRunning() || gestureOffset_) return;
    // The user may be dragging a window: reordering now would pull the strip from under the pointer.
    if (mac::System::current().pointer().pressedMouseButtons() & 1u) return;
    updateWindowTypes(windows_);
    needsTypeOrdering_ = false;
    const auto ordered = typeOrdered(arrangement_, std::nullopt);
    // An arrangement already in order needs no edit, which would stop the motion and centre the
    // strip anew.
    if (!ordered || *ordered == arrangement_) return;
    // No group order is passed, so the stored one is used and its change callback isn't called.
    editArrangement(StripArrangementAction::orderColumns(columnIds(ordered->columns())), std::nullopt);
}

// Sorts whole columns by the type group they belong to, using `order` if given and the stored
// group order otherwise. With grouping off or no context it returns the arrangement unchanged, so
// callers needn't test for that. The sorted ids go through `proposing` like a user's reordering,
// and its error is passed on.
std::expected<StripArrangement, StripError> StripModeRuntime::typeOrdered(
    const StripArrangement& arrangement, const std::optional<std::vector<std::string>>& order) const {
    if (!groupsByType_ || !context_) return arrangement;
    const auto categories = StripTypeOrdering::categories(arrangement.columns(), windowTypes_);
    const auto ids = columnIds(arrangement.columns());
    const auto sorted = StripTypeOrdering::sorted(ids, categories, order ? *order : typeGroupOrder_);
    return arrangement.proposing(StripArrangementAction::orderColumns(sorted), context_->viewport);
}

}  // namespace zorlan
