// A Wayland clipboard offer as another program makes it: the MIME types it
// announces (one per line of the input's first part, however many and however
// long) and the bytes each read form brings (the rest). What is looked at stays
// bounded, a marked or secret copy reads nothing beyond its marker and is never
// kept, and every getter answers without fault, its text valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/pasteboard.h"
#include "platform/wayland/offer_contents.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin;
    using namespace quillbin::wayland;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    std::string_view names = input.substr(0, split);
    std::string_view bytes = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    OfferedTypes offered;
    while (!names.empty()) {
        const auto end = names.find('\n');
        offered.add(names.substr(0, end));
        names = end == std::string_view::npos ? std::string_view() : names.substr(end + 1);
    }
    FUZZ_CHECK(offered.kept().size() <= OfferedTypes::kMaxOtherTypes + 32);
    for (const auto& type : offered.kept()) FUZZ_CHECK(!type.empty() && type.size() <= OfferedTypes::kMaxNameBytes);

    const ReadPlan plan = planRead(offered.kept());
    FUZZ_CHECK(!plan.marked || (!plan.hint && plan.formats.empty()));
    OfferContents contents;
    contents.mimeTypes = offered.kept();
    contents.marked = plan.marked;
    if (plan.hint) {
        const Bytes hint(bytes.begin(), bytes.begin() + long(std::min<std::size_t>(bytes.size(), 16)));
        contents.secret = isSecretHint(hint);
    }
    if (!contents.marked && !contents.secret) {
        // Each planned form gets the same bytes, cut to its bound.
        for (const auto& type : plan.formats) {
            const std::size_t kept = std::min(bytes.size(), readLimit(type));
            if (kept) contents.forms[type] = std::make_shared<const Bytes>(bytes.begin(), bytes.begin() + long(kept));
        }
    }
    FUZZ_CHECK(!(contents.secret || contents.marked) || !contents.keepable());
    (void)contents.types();
    if (const auto text = contents.string()) FUZZ_CHECK(utf8::isValid(*text));
    for (const auto& path : contents.filePaths()) FUZZ_CHECK(!path.empty() && path.front() == '/');
    (void)contents.data(pasteboard_type::html);
    return 0;
}
