/*
 * Keeps one Offer as the clipboard's contents, beside a change count and a log of the types
 * written. clearContents() and simulateCopy() replace the contents and raise the count; the
 * setters add to what is there and leave the count alone. Only simulateCopy() notifies observers.
 */
#include "platform/fake/fake_pasteboard.h"

namespace quillbin::fake {

std::vector<std::string> FakePasteboard::types() {
    std::vector<std::string> result;
    if (!contents_.filePaths.empty()) result.emplace_back(pasteboard_type::fileURL);
    if (contents_.string) result.emplace_back(pasteboard_type::string);
    for (const auto& [type, bytes] : contents_.data) result.push_back(type);
    for (const auto& type : contents_.extraTypes) result.push_back(type);
    return result;
}

std::optional<Bytes> FakePasteboard::data(std::string_view type) {
    // Counted before the lookup, so a request for an absent type shows in dataReads() too.
    ++dataReads_[std::string(type)];
    auto it = contents_.data.find(std::string(type));
    if (it == contents_.data.end()) return std::nullopt;
    return it->second;
}

int FakePasteboard::dataReads(std::string_view type) const {
    auto it = dataReads_.find(type);
    return it == dataReads_.end() ? 0 : it->second;
}

void FakePasteboard::clearContents() {
    contents_ = Offer{};
    writeOrder_.clear();
    ++changeCount_;
}

Cancellable FakePasteboard::notifyChanges(std::function<void()> handler) {
    // The handler is dropped here, so setting reportsChanges later does not bring it back.
    if (!reportsChanges) return {};
    return changeObservers_.add(std::move(handler));
}

void FakePasteboard::setData(Bytes bytes, std::string_view type) {
    contents_.data[std::string(type)] = std::move(bytes);
    writeOrder_.emplace_back(type);
}

void FakePasteboard::setString(std::string text) {
    contents_.string = std::move(text);
    writeOrder_.emplace_back(pasteboard_type::string);
}

void FakePasteboard::writeFilePaths(std::vector<std::string> paths) {
    contents_.filePaths = std::move(paths);
    writeOrder_.emplace_back(pasteboard_type::fileURL);
}

void FakePasteboard::simulateCopy(Offer offer) {
    contents_ = std::move(offer);
    writeOrder_.clear();
    ++changeCount_;
    // Comes last, so observers already see the new contents and count.
    changeObservers_.notify();
}

}  // namespace quillbin::fake
