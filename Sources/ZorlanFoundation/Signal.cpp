/*
 * Turns an exception that escaped a signal handler into one error line, so emission can move on to
 * the next handler.
 */
#include "ZorlanFoundation/Signal.hpp"

#include "ZorlanFoundation/Logger.hpp"

namespace zorlan::detail {

void reportHandlerException(const std::string& signalName, const std::exception_ptr& error) {
    static const Logger logger("com.zorlan.app", "Signal");
    const std::string name = signalName.empty() ? "unnamed" : signalName;
    try {
        // Rethrowing is what exposes an exception_ptr's type and text.
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        logger.error("a handler of signal \"" + name + "\" threw: " + exception.what());
    } catch (...) {
        logger.error("a handler of signal \"" + name + "\" threw an exception that is not a std::exception");
    }
}

}  // namespace zorlan::detail
