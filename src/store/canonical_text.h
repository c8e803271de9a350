#pragma once

#include <memory>
#include <string>

namespace quillbin {

// The canonical (NFC) form of one string, computed once and remembered together
// with the string it was made from, so a changed string is never matched against
// a stale form. Copies share the remembered form.
class CanonicalText {
public:
    struct Form {
        std::string source;
        std::string nfc;  // empty when the source is already NFC
        bool sourceIsNFC = true;
        const std::string& value() const { return sourceIsNFC ? source : nfc; }
    };

    // The NFC form of `source`, computing it only when `source` changed.
    const std::string& of(const std::string& source) const { return form(source)->value(); }
    // The same, as a shared handle that outlives this cache (for lookup tables).
    std::shared_ptr<const Form> form(const std::string& source) const;

    // Not part of any value: two caches always compare equal.
    bool operator==(const CanonicalText&) const { return true; }

private:
    mutable std::shared_ptr<const Form> form_;
};

}  // namespace quillbin
