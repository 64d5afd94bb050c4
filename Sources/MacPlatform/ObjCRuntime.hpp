#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacPlatform/PlatformValue.hpp"

namespace mac {

// An Objective-C exception raised by a system class. Code that calls into such classes catches it at the call; it
// never travels further.
class NSException : public std::exception {
public:
    NSException(std::string name, std::string reason) : name_(std::move(name)), reason_(std::move(reason)) {}
    const char* what() const noexcept override { return reason_.c_str(); }
    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

// A method's type encoding as the runtime reports it: argument 0 is the receiver ("@"), argument 1 the selector
// (":"), then the declared arguments ("Q" unsigned 64-bit, "@" object, …); the return type "v" is void.
struct MethodSignature {
    std::string returnType;
    std::vector<std::string> argumentTypes;

    // method_getNumberOfArguments
    unsigned numberOfArguments() const { return static_cast<unsigned>(argumentTypes.size()); }
    // method_copyArgumentType: none past the last argument.
    std::optional<std::string> argumentType(unsigned index) const {
        if (index >= argumentTypes.size()) return std::nullopt;
        return argumentTypes[index];
    }

    friend bool operator==(const MethodSignature&, const MethodSignature&) = default;
};

// An instance of a runtime class.
class ObjCObject {
public:
    virtual ~ObjCObject() = default;
    // Sends `selector` with `arguments`; the answer (null for a void method). May raise NSException.
    virtual Value send(std::string_view selector, const Array& arguments) = 0;
};

// A class looked up by name at run time.
class ObjCClass {
public:
    virtual ~ObjCClass() = default;
    // class_getInstanceMethod: the method's signature, or none when the class has no such method.
    virtual std::optional<MethodSignature> instanceMethod(std::string_view selector) const = 0;
    // alloc followed by the initialiser `selector`: the instance, or nullptr when the initialiser answers nil.
    // May raise NSException.
    virtual std::shared_ptr<ObjCObject> allocInit(std::string_view selector, const Array& arguments) = 0;
};

// The Objective-C runtime as far as the program looks classes up by name.
class ObjCRuntime {
public:
    virtual ~ObjCRuntime() = default;
    // NSClassFromString: nullptr when no class has that name.
    virtual std::shared_ptr<ObjCClass> classFromString(std::string_view name) = 0;
};

}  // namespace mac
