#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/observer_list.h"
#include "platform/pasteboard.h"

namespace quillbin::fake {

// An in-memory clipboard. Tests play the other applications through
// simulateCopy(); the program's own writes go through the Pasteboard calls.
class FakePasteboard final : public Pasteboard {
public:
    // What another application offers in one copy.
    struct Offer {
        // Initialised members let tests name only the fields they use.
        std::optional<std::string> string{};
        std::map<std::string, Bytes> data{};    // keyed by type identifier (rtf, png, tiff)
        std::vector<std::string> filePaths{};
        std::vector<std::string> extraTypes{};  // marker types and other formats
    };

    std::int64_t changeCount() override { return changeCount_; }
    // Only when `reportsChanges` is set, as on a platform that hears of changes.
    Cancellable notifyChanges(std::function<void()> handler) override;
    bool reportsChanges = false;
    std::vector<std::string> types() override;
    std::vector<std::string> filePaths() override { return contents_.filePaths; }
    bool hasFileURLs() override { return !contents_.filePaths.empty(); }
    std::optional<std::string> string() override { return contents_.string; }
    std::optional<Bytes> data(std::string_view type) override;

    void clearContents() override;
    void setData(Bytes bytes, std::string_view type) override;
    void setString(std::string text) override;
    void writeFilePaths(std::vector<std::string> paths) override;

    // Another application replaces the clipboard contents.
    void simulateCopy(Offer offer);
    // A copy still being read when finishReading() is called arrives then.
    std::optional<Offer> beingRead;
    void finishReading() override {
        if (auto offer = std::exchange(beingRead, std::nullopt)) simulateCopy(std::move(*offer));
    }
    const Offer& contents() const { return contents_; }
    // Type identifiers in the order the program wrote them since the last clear.
    const std::vector<std::string>& writeOrder() const { return writeOrder_; }
    // Counts of reads, to check that only the needed formats are fetched.
    int dataReads(std::string_view type) const;

private:
    std::int64_t changeCount_ = 1;
    ObserverList changeObservers_;
    Offer contents_;
    std::vector<std::string> writeOrder_;
    std::map<std::string, int, std::less<>> dataReads_;
};

}  // namespace quillbin::fake
