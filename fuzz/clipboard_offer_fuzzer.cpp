// A clipboard offer as another program makes it, on any session: the names it
// offers (one per line of the input's first part, however many and however
// long) and the bytes each read form brings (the rest). What is looked at stays
// bounded, a marked or secret copy reads nothing beyond its marker and keeps
// nothing, every answer is taken without fault, the text is valid UTF-8, and
// what is offered again carries only what was kept.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "platform/linux/clipboard/clipboard_contents.h"
#include "platform/linux/clipboard/formats.h"
#include "platform/linux/clipboard/read_plan.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillbin;
    using namespace quillbin::linux_desktop::clipboard;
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
    FUZZ_CHECK(offered.kept().size() <= kMaxOtherNames + namesOfInterest().size());
    for (const auto& name : offered.kept()) {
        FUZZ_CHECK(!name.empty() && name.size() <= OfferedTypes::kMaxNameBytes && !isProtocolTarget(name));
    }

    const ReadPlan plan = planRead(offered.kept());
    FUZZ_CHECK(!plan.concealed || (!plan.hint && plan.forms.empty()));
    ContentsBuilder builder(plan);
    bool secret = plan.concealed;
    if (plan.hint) {
        const Bytes hint(bytes.begin(), bytes.begin() + long(std::min<std::size_t>(bytes.size(), 16)));
        secret = builder.takeHint(hint);
    }
    if (!secret) {
        // Each name of each planned form gets the same bytes, cut to the form's
        // bound, until one is taken.
        for (const auto& form : plan.forms) {
            FUZZ_CHECK(!form.names.empty());
            for (const auto& name : form.names) {
                const Bytes answer(bytes.begin(), bytes.begin() + long(std::min(bytes.size(), form.limit)));
                if (builder.take(form.form, name, answer)) break;
            }
        }
    }
    const ClipboardContents contents = builder.finish();
    FUZZ_CHECK(contents.concealed == secret);
    if (contents.concealed) FUZZ_CHECK(!contents.hasContent());
    if (contents.text) FUZZ_CHECK(utf8::isValid(*contents.text));
    for (const auto& path : contents.filePaths) FUZZ_CHECK(!path.empty() && path.front() == '/');
    const ClipboardOffer again = offerFor(contents);
    FUZZ_CHECK(contents.hasContent() || again.empty());
    for (const auto& target : again) FUZZ_CHECK(!target.target.empty() && target.bytes && !isProtocolTarget(target.target));
    return 0;
}
