#pragma once

#include <QObject>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "platform/pasteboard.h"
#include "platform/wayland/data_control_protocol.h"
#include "platform/wayland/pipe_io.h"
#include "platform/wayland/selection_writer.h"

struct wl_callback;

namespace quillbin::wayland {

class WaylandConnection;

// The Wayland clipboard through a data-control protocol (ext or wlroots), which
// lets a program that has no window watch and set the selection.
//
// The getters answer from a snapshot: when another program copies, the formats
// this program keeps are read through pipes on the main loop (never blocking
// it), and only once all have arrived does the change count move on and the
// change get reported. This program's own writes are counted at once and are
// not read back; each is recognised when the compositor announces it by a type
// only its source offers. Should another program's copy slip in just before
// one of this program's writes lands, the copy is recorded and then served
// again, so the newest copy is what stays on the clipboard. When the program that owned the clipboard goes away, the
// latest snapshot is served in its place, unless its formats mark it as not to
// be kept (secrets, transient content).
class DataControlPasteboard final : public Pasteboard {
public:
    explicit DataControlPasteboard(WaylandConnection& connection);
    ~DataControlPasteboard() override;

    // False when the compositor offers no data-control protocol (or no seat):
    // then nothing is ever seen and writes go nowhere.
    bool capturing() const { return device_ != nullptr; }

    std::int64_t changeCount() override { return changeCount_; }
    Cancellable notifyChanges(std::function<void()> handler) override;
    std::vector<std::string> types() override;
    std::vector<std::string> filePaths() override;
    bool hasFileURLs() override;
    std::optional<std::string> string() override;
    std::optional<Bytes> data(std::string_view type) override;

    void clearContents() override;
    void setData(Bytes bytes, std::string_view type) override;
    void setString(std::string text) override;
    void writeFilePaths(std::vector<std::string> paths) override;

    // Offers the clipboard's content as the primary selection too, for the
    // programs (terminals) that paste that one on Shift+Insert.
    void mirrorToPrimary();

private:
    using Formats = std::map<std::string, std::shared_ptr<const Bytes>>;
    struct Snapshot {
        std::vector<std::string> mimeTypes;  // all offered, in the offer's order
        Formats data;                        // the ones read
        bool keepable = false;               // may be served after its owner has gone
    };
    struct Fetch;

    static void onDataOffer(void* data, DataControlDevice*, DataControlOffer* offer);
    static void onSelection(void* data, DataControlDevice*, DataControlOffer* offer);
    static void onFinished(void* data, DataControlDevice*);
    static void onPrimarySelection(void* data, DataControlDevice*, DataControlOffer* offer);
    static void onOffer(void* data, DataControlOffer* offer, const char* mimeType);

    void selectionChanged(DataControlOffer* offer);
    void startFetch(DataControlOffer* offer, std::vector<std::string> mimeTypes, bool report);
    void fetchDone();
    void dropOffer(DataControlOffer* offer);
    void reclaimLatest();
    static void onEmptyConfirmed(void* data, wl_callback* callback, std::uint32_t);
    void publish();
    void serve(const Formats& formats, SelectionSource::Which which);
    void send(const Formats& formats, const std::string& mimeType, int fd);
    void retireWriter(std::uint64_t id);

    WaylandConnection& connection_;
    const DataControlProtocol* protocol_ = nullptr;
    DataControlDevice* device_ = nullptr;
    QObject context_;
    std::int64_t changeCount_ = 0;
    ObserverList changeObservers_;
    // Offers announced by the compositor and the MIME types each was offered under.
    std::map<DataControlOffer*, std::vector<std::string>> offers_;
    bool initialSelectionSeen_ = false;
    Snapshot snapshot_;
    std::unique_ptr<Fetch> fetch_;
    std::unique_ptr<Fetch> spentFetch_;  // ended inside one of its own callbacks
    std::unique_ptr<SelectionSource> clipboardSource_;
    std::unique_ptr<SelectionSource> primarySource_;
    using Writers = std::list<std::pair<std::uint64_t, std::unique_ptr<PipeWriter>>>;
    Writers writers_;
    Writers spentWriters_;
    std::uint64_t lastWriterId_ = 0;
    Formats written_;  // what this program has put on the clipboard since its last clearContents
    // Each clipboard source of this program offers a type of this prefix and its
    // number; the latest one's type is ownMarker_.
    const std::string ownPrefix_;
    std::string ownMarker_;
    std::uint64_t sourceCount_ = 0;
    bool awaitingOwn_ = false;  // set, but not yet announced back
    bool clobbered_ = false;    // another copy came in between: ours lands on top of it
    bool reclaim_ = false;      // serve the latest outside copy again once it is read
    bool selectionEmpty_ = false;
};

}  // namespace quillbin::wayland
