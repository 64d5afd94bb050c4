/*
 * Finds copies of the program that already run, through the sockets in one folder, and hands a
 * message to one of them. prepareFolder comes first, since the other calls take the folder as
 * checked; then, under a LaunchLock, copiesIn lists the sockets, handOffTarget picks a pid and
 * deliver talks to the path socketPath gives for it. When deliver answers refused,
 * removeStaleSocket can unlink the leftover. The pid parser serves both the folder scan and
 * InstanceMessage::read, so file names and messages follow one spelling. Apart from the folder on
 * disk, the calls share no state.
 */
#include "Zorlan/Program/SingleCopy.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace zorlan {

namespace SingleCopy {

namespace {

// A positive decimal process id without sign, leading zeros or anything else.
std::optional<std::int32_t> processID(std::string_view text) {
    // Ten digits hold the largest pid, 2147483647, and from_chars reports 9999999999 as out of
    // range. Refusing a leading zero leaves each pid a single spelling.
    if (text.empty() || text.size() > 10 || text.front() == '0') return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so "12a" is caught by the end
    // check; it does accept a minus sign, so "-5" is caught by the range check.
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int32_t> handOffTarget(std::int32_t ownPID, std::span<const Copy> copies) {
    // A missing date is the distant past.
    const auto launch = [](const Copy& copy) { return copy.launchDate.value_or(-1e300); };
    std::optional<Copy> chosen;
    for (const auto& copy : copies) {
        if (copy.pid == ownPID) continue;
        // The strict comparison keeps the first listed on a tie: with pid 10 started at 50 and
        // pids 12 and 14 without a date, 12 replaces 10 and 14 does not replace 12.
        if (!chosen || launch(copy) < launch(*chosen)) chosen = copy;
    }
    if (!chosen) return std::nullopt;
    return chosen->pid;
}

std::optional<std::filesystem::path> socketFolder(const char* runtimeFolder) {
    // A relative path would make the folder depend on the working directory, so launches from
    // different places would miss each other.
    if (!runtimeFolder || *runtimeFolder != '/') return std::nullopt;
    return std::filesystem::path(runtimeFolder) / folderName;
}

std::filesystem::path socketPath(const std::filesystem::path& folder, std::int32_t pid) {
    return folder / std::to_string(pid);
}

std::expected<void, std::string> prepareFolder(const std::filesystem::path& folder) {
    // Something that already bears the name is accepted here only to be examined below; its mode
    // is never corrected, only refused.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("cannot make " + folder.string() + ": " + std::strerror(errno));
    struct stat status {};
    // lstat describes a link itself, so a link to a proper folder fails the folder check.
    if (::lstat(folder.c_str(), &status) != 0)
        return std::unexpected("cannot read " + folder.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode)) return std::unexpected(folder.string() + " is not a folder");
    if (status.st_uid != ::getuid()) return std::unexpected(folder.string() + " belongs to another user");
    // Any group or other bit is enough to refuse: 0750 leaves 0050 under the mask.
    if ((status.st_mode & 0077) != 0) return std::unexpected(folder.string() + " is open to other users");
    return {};
}

std::vector<Copy> copiesIn(const std::filesystem::path& folder, std::int32_t ownPID,
                           const NativeProcessIdentity::ProcessInfoQuery& query,
                           const std::function<bool(std::int32_t)>& alive) {
    std::vector<Copy> copies;
    std::error_code error;
    // A folder that cannot be opened gives an empty range, and so an empty list rather than a
    // failure.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto pid = processID(entry.path().filename().string());
        if (!pid || *pid == ownPID) continue;
        // The entry itself, not what a link points at.
        std::error_code typeError;
        if (entry.symlink_status(typeError).type() != std::filesystem::file_type::socket) continue;
        // An empty function skips this check, and the sockets of ended copies are then listed too.
        if (alive && !alive(*pid)) continue;
        copies.push_back({*pid, NativeProcessIdentity::startedAt(*pid, query)});
    }
    // Folder order is arbitrary; sorting makes handOffTarget settle a tie on the lowest pid.
    std::ranges::sort(copies, {}, &Copy::pid);
    return copies;
}

bool removeStaleSocket(const std::filesystem::path& folder, std::int32_t pid) {
    const auto path = socketPath(folder, pid);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::getuid()) return false;
    return ::unlink(path.c_str()) == 0;
}

std::expected<LaunchLock, std::string> LaunchLock::take(const std::filesystem::path& folder,
                                                        std::chrono::milliseconds patience,
                                                        const std::function<void()>& waiting) {
    const auto path = folder / lockName;
    // The descriptor gets its owner at once, so each early return below closes it. O_CLOEXEC
    // matters for the lock: a program started from here would otherwise inherit the descriptor and
    // keep the lock held after this process ended.
    LaunchLock lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    const auto failure = [&path](std::string_view what) {
        return std::unexpected(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
    };
    if (lock.fd_ < 0) return failure("cannot open");
    struct stat status {};
    if (::fstat(lock.fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        // The failure text reads errno, which fstat leaves unset when it succeeds on something
        // that is not a regular file.
        errno = EINVAL;
        return failure("cannot use");
    }
    // Tries until the moment for a word to the person has passed, then blocks: a launch that holds the lock waits
    // for a running copy that may be stopped for long.
    const auto notice = std::chrono::steady_clock::now() + patience;
    while (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return failure("cannot lock");
        // With a patience of 50 ms the lock is tried at about 0, 20, 40 and 60 ms before the
        // caller is told; with none, after the first try.
        if (std::chrono::steady_clock::now() < notice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (waiting) waiting();
        while (::flock(lock.fd_, LOCK_EX) != 0)
            if (errno != EINTR) return failure("cannot lock");
        break;
    }
    return lock;
}

// The source is left with -1, so its destructor does not close the descriptor and drop the lock
// that has just moved.
LaunchLock::LaunchLock(LaunchLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LaunchLock& LaunchLock::operator=(LaunchLock&& other) noexcept {
    // Without this test a move onto itself would close the descriptor and give up its own lock.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LaunchLock::~LaunchLock() {
    if (fd_ >= 0) ::close(fd_);  // which lets go of the lock
}

namespace {

// A socket descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A second owner would close the same number again, which by then may belong to another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Waits until the descriptor is ready for `events` (or closed, or failed: the next read or write says which),
// calling `silent` once when the patience runs out first.
class PatientWait {
public:
    // The deadline is fixed here, so one patience covers sending and waiting for the reply
    // together.
    PatientWait(std::chrono::milliseconds patience, const std::function<void()>& silent)
        : notice_(std::chrono::steady_clock::now() + patience), silent_(silent) {}

    void until(int fd, short events) {
        for (;;) {
            int timeout = -1;
            if (!told_) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(notice_ - std::chrono::steady_clock::now());
                // Rounding up turns 0.4 ms left into 1, not into a 0 that would end the wait
                // early. The clamp turns a passed deadline into 0, because a negative timeout
                // means waiting without end, which is wanted only after the call to `silent`.
                timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
            }
            pollfd descriptor{fd, events, 0};
            const int ready = ::poll(&descriptor, 1, timeout);
            if (ready > 0 || (ready < 0 && errno != EINTR)) return;
            if (ready == 0 && !told_) {
                told_ = true;
                if (silent_) silent_();
            }
        }
    }

private:
    std::chrono::steady_clock::time_point notice_;
    // Held by reference, so the caller's function must outlive this object.
    const std::function<void()>& silent_;
    bool told_ = false;
};

}  // namespace

Delivery deliver(const std::filesystem::path& socket, const InstanceMessage& message,
                 std::chrono::milliseconds patience, const std::function<void()>& silent) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& name = socket.native();
    // The terminating zero has to fit as well, hence a name exactly as long as the field is
    // refused.
    if (name.size() >= sizeof(address.sun_path)) return Delivery::unreachable;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (connection.get() < 0) return Delivery::unreachable;
    // A local connection is made or refused at once; only a full queue would have it wait.
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        switch (errno) {
            case ECONNREFUSED:
                return Delivery::refused;
            case ENOENT:
                return Delivery::gone;
            case EAGAIN:
                return Delivery::busy;
            default:
                return Delivery::unreachable;
        }
    }
    PatientWait wait(patience, silent);
    const std::string bytes = message.encoded() + InstanceMessage::terminator;
    for (std::size_t sent = 0; sent < bytes.size();) {
        // A send may take only part of the bytes, so the rest goes out on the next round.
        // MSG_NOSIGNAL turns a connection closed by the other side into an error, and thus into
        // dropped, where SIGPIPE would by default end this process.
        const auto written = ::send(connection.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EAGAIN) {
            wait.until(connection.get(), POLLOUT);
        } else if (!(written < 0 && errno == EINTR)) {
            return Delivery::dropped;
        }
    }
    constexpr auto expected = InstanceMessage::acknowledgement;
    std::string reply;
    while (reply.size() < expected.size()) {
        char buffer[expected.size()];
        // Asks only for what is missing: after "tak" three bytes remain of six. The reply can thus
        // never outgrow the acknowledgement, and the loop ends without waiting for the other side
        // to close.
        const auto read = ::recv(connection.get(), buffer, expected.size() - reply.size(), 0);
        if (read > 0) {
            reply.append(buffer, static_cast<std::size_t>(read));
        } else if (read < 0 && errno == EAGAIN) {
            wait.until(connection.get(), POLLIN);
        } else if (!(read < 0 && errno == EINTR)) {
            return Delivery::dropped;  // closed (0) or reset
        }
    }
    return reply == expected ? Delivery::taken : Delivery::dropped;
}

bool isProgramURL(std::string_view text) {
    if (!text.starts_with("zorlan:") || text.size() > maximumURL) return false;
    // Space and newline must stay out because they separate the parts and end the message. Bytes
    // from 0x80 up fail one of the two bounds whether char is signed or not.
    return std::ranges::all_of(text, [](char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace SingleCopy

std::string InstanceMessage::encoded() const {
    if (kind == Kind::openAnotherInstance) return std::string(openAnotherInstanceName) + " " + std::to_string(pid);
    // The address goes in unchecked; one that isProgramURL refuses is turned down by the
    // receiver's read.
    return std::string(openURLName) + " " + std::to_string(pid) + " " + url;
}

// Expects the line without its terminator: a newline left on the end would spoil the last part.
std::optional<InstanceMessage> InstanceMessage::read(std::string_view bytes, std::int32_t ownPID) {
    if (bytes.size() > maximumSize) return std::nullopt;
    std::vector<std::string_view> parts;
    while (!bytes.empty()) {
        const auto space = bytes.find(' ');
        // Two spaces in a row yield an empty part, which then fails as a name, pid or address or
        // makes one part too many.
        parts.push_back(bytes.substr(0, space));
        if (space == std::string_view::npos) break;
        bytes.remove_prefix(space + 1);
        // The loop would otherwise end here with the parts so far, and "name 42 " would pass for
        // "name 42".
        if (bytes.empty()) return std::nullopt;  // a trailing space
    }
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    const auto pid = SingleCopy::processID(parts[1]);
    if (!pid || *pid != ownPID) return std::nullopt;
    if (parts[0] == openAnotherInstanceName && parts.size() == 2)
        return InstanceMessage{Kind::openAnotherInstance, *pid, {}};
    if (parts[0] == openURLName && parts.size() == 3 && SingleCopy::isProgramURL(parts[2]))
        return InstanceMessage{Kind::openURL, *pid, std::string(parts[2])};
    return std::nullopt;
}

}  // namespace zorlan
