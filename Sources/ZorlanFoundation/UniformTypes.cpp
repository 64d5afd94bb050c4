/*
 * Answers questions about file types from a fixed table that ties each type identifier to its file
 * extensions and its direct parent types. A question about an extension takes two steps: the
 * extension is looked up to get an identifier, then the parent links are climbed from that
 * identifier until the wanted type turns up or the links run out. The table is constant and the
 * functions keep no other state, so calls can come in any order. An extension without a row gets
 * no type and so counts as neither plain text nor a package.
 */
#include "ZorlanFoundation/UniformTypes.hpp"

#include <array>
#include <initializer_list>
#include <string>

#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// One row of the table. The lists only refer to their elements, and those live as long as the
// table because the rows are written in place in its initializer; a row built elsewhere and copied
// in would not carry its elements along.
struct TypeEntry {
    std::string_view identifier;
    std::initializer_list<std::string_view> extensions;
    // Direct parents only, since more distant ancestors are found by climbing. A parent needs a
    // row of its own, or the climb stops at its name.
    std::initializer_list<std::string_view> parents;
};

// Extensions are lower case; lookups lower-case their argument first.
const std::array<TypeEntry, 68> kTable = {{
    {"public.item", {}, {}},
    {"public.data", {}, {"public.item"}},
    {"public.content", {}, {}},
    {"public.composite-content", {}, {"public.content"}},
    {"public.directory", {}, {"public.item"}},
    {"com.apple.package", {}, {"public.directory"}},
    {"com.apple.bundle", {"bundle"}, {"public.directory"}},
    {"com.apple.application", {}, {"public.data"}},
    {"com.apple.application-bundle", {"app"}, {"com.apple.application", "com.apple.bundle", "com.apple.package"}},
    {"com.apple.framework", {"framework"}, {"com.apple.bundle"}},
    {"com.apple.plugin", {"plugin"}, {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.kernel-extension", {"kext"}, {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.application-and-system-extension", {"appex"}, {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.systempreference.prefpane", {"prefpane"}, {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.xpc-service", {"xpc"}, {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.quicklook-generator", {"qlgenerator"}, {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.metadata-importer", {"mdimporter"}, {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.screen-saver", {"saver"}, {"com.apple.bundle", "com.apple.package"}},
    {"com.apple.installer-meta-package", {"mpkg"}, {"com.apple.package"}},
    {"com.apple.rtfd", {"rtfd"}, {"com.apple.package", "public.composite-content"}},
    {"com.apple.iwork.keynote.key", {"key", "keynote"}, {"com.apple.package", "public.composite-content"}},
    {"com.apple.iwork.numbers.numbers", {"numbers"}, {"com.apple.package", "public.composite-content"}},
    {"com.apple.iwork.pages.pages", {"pages"}, {"com.apple.package", "public.composite-content"}},
    {"com.apple.photos.library", {"photoslibrary"}, {"com.apple.package"}},
    {"com.apple.disk-image-sparsebundle", {"sparsebundle"}, {"com.apple.package"}},
    {"com.apple.xcode.project", {"xcodeproj"}, {"com.apple.package"}},
    {"com.apple.dt.document.workspace", {"xcworkspace"}, {"com.apple.package"}},
    {"com.apple.dt.playground", {"playground"}, {"com.apple.package"}},
    {"public.text", {}, {"public.data", "public.content"}},
    {"public.plain-text", {"txt", "text"}, {"public.text"}},
    {"public.source-code", {}, {"public.plain-text"}},
    {"public.c-source", {"c"}, {"public.source-code"}},
    {"public.c-header", {"h"}, {"public.source-code"}},
    {"public.c-plus-plus-source", {"cp", "cpp", "c++", "cc", "cxx"}, {"public.source-code"}},
    {"public.c-plus-plus-header", {"hh", "hp", "hpp", "hxx", "h++"}, {"public.source-code"}},
    {"public.objective-c-source", {"m"}, {"public.source-code"}},
    {"public.objective-c-plus-plus-source", {"mm"}, {"public.source-code"}},
    {"public.swift-source", {"swift"}, {"public.source-code"}},
    {"com.sun.java-source", {"java", "jav"}, {"public.source-code"}},
    {"public.assembly-source", {"s"}, {"public.source-code"}},
    {"public.make-source", {"make", "mk", "mak"}, {"public.source-code"}},
    {"public.script", {}, {"public.source-code"}},
    {"public.shell-script", {"sh", "command"}, {"public.script"}},
    {"public.bash-script", {"bash"}, {"public.shell-script"}},
    {"public.zsh-script", {"zsh"}, {"public.shell-script"}},
    {"public.csh-script", {"csh", "tcsh"}, {"public.shell-script"}},
    {"public.ksh-script", {"ksh"}, {"public.shell-script"}},
    {"public.python-script", {"py", "pyw"}, {"public.script"}},
    {"public.ruby-script", {"rb", "rbw"}, {"public.script"}},
    {"public.perl-script", {"pl", "pm"}, {"public.script"}},
    {"public.php-script", {"php", "php3", "php4", "php5", "phtml"}, {"public.script"}},
    {"com.netscape.javascript-source", {"js", "jscript", "javascript"}, {"public.source-code"}},
    {"com.apple.applescript.text", {"applescript"}, {"public.plain-text"}},
    {"public.patch-file", {"patch", "diff"}, {"public.plain-text"}},
    {"com.apple.log", {"log"}, {"public.plain-text"}},
    {"net.daringfireball.markdown", {"md", "markdown"}, {"public.plain-text"}},
    {"com.apple.xcode.strings-text", {"strings"}, {"public.plain-text"}},
    // The documents the panel groups, so that the applications opening them can be asked for.
    {"org.openxmlformats.wordprocessingml.document", {"docx"}, {"public.data", "public.composite-content"}},
    {"com.microsoft.word.doc", {"doc"}, {"public.data", "public.composite-content"}},
    {"org.openxmlformats.spreadsheetml.sheet", {"xlsx"}, {"public.data", "public.composite-content"}},
    {"com.microsoft.excel.xls", {"xls"}, {"public.data", "public.composite-content"}},
    {"org.openxmlformats.presentationml.presentation", {"pptx"}, {"public.data", "public.composite-content"}},
    {"com.microsoft.powerpoint.ppt", {"ppt"}, {"public.data", "public.composite-content"}},
    {"com.adobe.pdf", {"pdf"}, {"public.data", "public.composite-content"}},
    {"public.rtf", {"rtf"}, {"public.text"}},
    {"public.image", {}, {"public.data", "public.content"}},
    {"public.png", {"png"}, {"public.image"}},
    {"public.jpeg", {"jpg", "jpeg"}, {"public.image"}},
}};

// Linear search by exact, case-sensitive identifier. The result points into the constant table, so
// nobody frees it; null means there is no such row.
const TypeEntry* entry(std::string_view identifier) {
    for (const auto& type : kTable)
        if (type.identifier == identifier) return &type;
    return nullptr;
}

}  // namespace

// Expects the extension without its dot, as the table stores it: "JPG" becomes "jpg" and gives
// public.jpeg, while ".jpg" matches nothing. The first matching row wins, so an extension listed
// twice would belong to the earlier row. The returned view refers to the table's identifier, not
// to the argument or the local lower-cased copy, and outlives both.
std::optional<std::string_view> uniformTypeForExtension(std::string_view extension) {
    if (extension.empty()) return std::nullopt;
    const std::string lower = asciiLowercased(extension);
    for (const auto& type : kTable)
        for (const auto candidate : type.extensions)
            if (candidate == lower) return type.identifier;
    return std::nullopt;
}

// Depth-first climb through the parents. From com.apple.application-bundle to com.apple.package,
// the branches through com.apple.application and com.apple.bundle end at public.item without a
// match, then the third parent matches.
bool typeConforms(std::string_view type, std::string_view conformsTo) {
    // Tested before the lookup, so an identifier conforms to itself even when it has no row.
    if (type == conformsTo) return true;
    const TypeEntry* found = entry(type);
    if (found == nullptr) return false;
    // The table is a small acyclic graph, so plain recursion ends.
    for (const auto parent : found->parents)
        if (typeConforms(parent, conformsTo)) return true;
    return false;
}

// An unknown extension gives false, the same answer as a known type that isn't plain text.
bool extensionConformsToPlainText(std::string_view extension) {
    const auto type = uniformTypeForExtension(extension);
    return type && typeConforms(*type, kPlainTextType);
}

bool isPackageExtension(std::string_view extension) {
    const auto type = uniformTypeForExtension(extension);
    // The bundle test takes in types that reach com.apple.bundle without passing
    // com.apple.package: "framework" gives com.apple.framework, whose only parent is
    // com.apple.bundle.
    return type && (typeConforms(*type, kPackageType) || typeConforms(*type, "com.apple.bundle"));
}

}  // namespace zorlan
