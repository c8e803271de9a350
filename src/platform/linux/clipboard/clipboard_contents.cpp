#include "platform/linux/clipboard/clipboard_contents.h"

#include <algorithm>

#include "platform/linux/clipboard/formats.h"
#include "platform/linux/clipboard/text_forms.h"
#include "platform/linux/clipboard/uri_list.h"
#include "platform/pasteboard.h"

namespace quillbin::linux_desktop::clipboard {

namespace {

std::shared_ptr<const Bytes> shared(std::string_view text) {
    return std::make_shared<const Bytes>(text.begin(), text.end());
}

}  // namespace

void ClipboardContents::addType(std::string_view type) {
    if (std::ranges::find(types, type) == types.end()) types.emplace_back(type);
}

std::vector<std::string> filePathsFromCopiedFiles(std::string_view answer) {
    const auto firstLineEnd = answer.find('\n');
    if (firstLineEnd == std::string_view::npos) return {};
    return filePathsFromUriList(answer.substr(firstLineEnd + 1));
}

ClipboardOffer offerFor(const ClipboardContents& contents) {
    ClipboardOffer offer;
    auto add = [&](std::string_view target, std::string_view type, std::shared_ptr<const Bytes> bytes) {
        offer.push_back({std::string(target), std::string(type), std::move(bytes)});
    };
    for (const auto& [type, bytes] : contents.data) {
        auto data = std::make_shared<const Bytes>(bytes);
        if (type == pasteboard_type::rtf) {
            add(names::rtf, names::rtf, data);
            add(names::applicationRtf, names::applicationRtf, data);
        } else if (type == pasteboard_type::html) {
            add(names::html, names::html, data);
        } else if (type == pasteboard_type::png) {
            add(names::png, names::png, data);
        } else if (type == pasteboard_type::tiff) {
            add(names::tiff, names::tiff, data);
        } else if (type == pasteboard_type::bmp) {
            add(names::bmp, names::bmp, data);
        } else if (!type.empty() && !isProtocolTarget(type)) {
            add(type, type, data);
        }
    }
    // Rich forms before plain text, so a program taking the first one it knows
    // keeps the formatting.
    // (The iterator form: clang's ranges reject this subrange with GCC 12's library.)
    std::stable_partition(offer.begin(), offer.end(), [](const OfferedTarget& t) {
        return t.target == names::html || t.target.ends_with("/rtf");
    });
    if (contents.text) {
        auto utf8 = shared(*contents.text);
        add(names::utf8String, names::utf8String, utf8);
        add(names::plainUtf8, names::plainUtf8, utf8);
        add(names::plain, names::plain, utf8);
        add(names::latin1String, names::latin1String, shared(latin1FromUtf8(*contents.text)));
        add(names::text, names::utf8String, utf8);
    }
    if (!contents.filePaths.empty()) {
        const std::string uriList = uriListFromFilePaths(contents.filePaths);
        // GNOME-family file managers paste files from their own target only:
        // "copy" and then one URI per line, without a final line break (MATE's
        // Caja reads the same under its own name).
        std::string copied = "copy\n";
        for (char c : uriList) {
            if (c != '\r') copied += c;
        }
        if (copied.ends_with('\n')) copied.pop_back();
        add(names::uriList, names::uriList, shared(uriList));
        auto copiedBytes = shared(copied);
        add(names::gnomeCopiedFiles, names::gnomeCopiedFiles, copiedBytes);
        add(names::mateCopiedFiles, names::mateCopiedFiles, copiedBytes);
    }
    return offer;
}

}  // namespace quillbin::linux_desktop::clipboard
