#include "platform/linux/clipboard/read_plan.h"

#include <algorithm>
#include <cctype>

#include "platform/linux/clipboard/formats.h"
#include "platform/linux/clipboard/text_forms.h"
#include "platform/linux/clipboard/uri_list.h"
#include "platform/pasteboard.h"

namespace quillbin::linux_desktop::clipboard {

namespace {

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// The order text names are read in: UTF-8 under its MIME name, then X11's,
// then plain text, the other character sets, STRING and TEXT last.
int textRank(std::string_view name) {
    if (name == names::plainUtf8) return 0;
    if (name == names::utf8String) return 1;
    if (name == names::plain) return 2;
    if (name == names::latin1String) return 5;
    if (name == names::text) return 6;
    const auto encoding = textEncoding(name);
    if (!encoding) return -1;
    return *encoding == TextEncoding::utf8 ? 3 : 4;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

}  // namespace

void OfferedTypes::add(std::string_view name) {
    ++offered_;
    if (name.size() > kMaxNameBytes) {
        ++leftOut_;
        return;
    }
    if (name.empty() || isProtocolTarget(name) || contains(kept_, name)) return;
    if (!isNameOfInterest(name)) {
        if (others_ >= kMaxOtherNames) {
            ++leftOut_;
            return;
        }
        ++others_;
    }
    kept_.emplace_back(name);
}

ReadPlan planRead(const std::vector<std::string>& offeredNames) {
    ReadPlan plan;
    for (const auto& name : offeredNames) {
        if (auto type = coreTypeFor(name); !type.empty() && !contains(plan.types, type)) plan.types.push_back(type);
    }
    if (std::ranges::any_of(offeredNames, [](const std::string& name) { return isConcealedMarker(name); })) {
        plan.concealed = true;
        return plan;
    }
    if (contains(offeredNames, names::passwordHint)) {
        plan.hint = FormRead{Form::hint, {std::string(names::passwordHint)}, kMaxHintBytes};
    }
    auto add = [&](Form form, std::vector<std::string> candidates, std::size_t limit) {
        std::erase_if(candidates, [&](const std::string& name) { return !contains(offeredNames, name); });
        if (!candidates.empty()) plan.forms.push_back(FormRead{form, std::move(candidates), limit});
    };
    add(Form::files,
        {std::string(names::uriList), std::string(names::gnomeCopiedFiles), std::string(names::mateCopiedFiles)},
        kMaxFileListBytes);
    std::vector<std::string> texts;
    for (const auto& name : offeredNames) {
        if (textRank(name) >= 0) texts.push_back(name);
    }
    std::ranges::stable_sort(texts, {}, [](const std::string& name) { return textRank(name); });
    add(Form::text, std::move(texts), kMaxTextBytes);
    add(Form::rtf, {std::string(names::rtf), std::string(names::applicationRtf)}, kMaxRichTextBytes);
    add(Form::html, {std::string(names::html)}, kMaxRichTextBytes);
    add(Form::image,
        {std::string(names::png), std::string(names::tiff), std::string(names::bmp), std::string(names::xBmp),
         std::string(names::xMsBmp)},
        kMaxImageBytes);
    return plan;
}

bool hintSaysSecret(const Bytes& hint) {
    return trimmed(std::string_view(reinterpret_cast<const char*>(hint.data()), hint.size())) == "secret";
}

ContentsBuilder::ContentsBuilder(const ReadPlan& plan) {
    contents_.types = plan.types;
    contents_.concealed = plan.concealed;
}

bool ContentsBuilder::takeHint(const Bytes& hint) {
    if (!hintSaysSecret(hint)) return false;
    conceal();
    return true;
}

void ContentsBuilder::conceal() {
    contents_.text.reset();
    contents_.data.clear();
    contents_.filePaths.clear();
    contents_.concealed = true;
    contents_.addType(kConcealedType);
}

bool ContentsBuilder::take(Form form, std::string_view name, Bytes bytes, std::string_view answeredAs) {
    // An empty answer is what a failed transfer looks like.
    if (contents_.concealed || bytes.empty()) return false;
    switch (form) {
        case Form::hint:
            return takeHint(bytes);
        case Form::files: {
            const std::string_view list(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            auto paths = name == names::uriList ? filePathsFromUriList(list) : filePathsFromCopiedFiles(list);
            if (paths.empty()) return false;
            contents_.filePaths = std::move(paths);
            contents_.addType(pasteboard_type::fileURL);
            return true;
        }
        case Form::text:
            contents_.text = decodeText(name, bytes, answeredAs);
            contents_.addType(pasteboard_type::string);
            return true;
        case Form::rtf:
            contents_.data[std::string(pasteboard_type::rtf)] = std::move(bytes);
            return true;
        case Form::html:
            contents_.data[std::string(pasteboard_type::html)] = htmlAsUtf8(std::move(bytes));
            return true;
        case Form::image:
            contents_.data[coreTypeFor(name)] = std::move(bytes);
            return true;
    }
    return false;
}

}  // namespace quillbin::linux_desktop::clipboard
