/*
 * Keeps the last form made and replaces it, never altering it, when the source text differs, so
 * handles given out earlier stay valid and unchanged.
 */
#include "store/canonical_text.h"

#include "text/unicode.h"

namespace quillbin {

std::shared_ptr<const CanonicalText::Form> CanonicalText::form(const std::string& source) const {
    if (!form_ || form_->source != source) {
        auto fresh = std::make_shared<Form>();
        fresh->source = source;
        std::string nfc = text::toNFC(source);
        if (nfc != source) {
            fresh->nfc = std::move(nfc);
            fresh->sourceIsNFC = false;
        }
        form_ = std::move(fresh);
    }
    return form_;
}

}  // namespace quillbin
