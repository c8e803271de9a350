#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/observer_list.h"
#include "platform/logger.h"
#include "platform/pasteboard.h"
#include "platform/wayland/data_control_protocol.h"
#include "platform/linux/clipboard/clipboard_contents.h"
#include "platform/linux/clipboard/read_plan.h"
#include "platform/linux/pipe_io.h"
#include "platform/wayland/selection_writer.h"

struct wl_callback;

namespace quillbin::wayland {

// The pipes a copy's forms travel through, shared with the other Linux sessions.
using linux_desktop::makePipe;
using linux_desktop::PipeReader;
using linux_desktop::PipeWriter;
using linux_desktop::ReadEnd;
using linux_desktop::ReadResult;

class WaylandConnection;

// The Wayland clipboard through a data-control protocol (ext or wlroots), which
// lets a program that has no window watch and set the selection.
//
// The getters answer from a snapshot: when another program copies, the forms
// the clipboard policy reads are read through pipes on the main loop (never
// blocking it), and only once all have arrived does the change count move on
// and the change get reported. A copy marked secret (a password manager's
// hint) has only its marker read; one with a concealed or transient marker is
// not read. What is offered, read and served again is the policy's, as on X11.
// This program's own writes are counted at once and are not read back; each is
// recognised when the compositor announces it by a type only its source offers.
// Should another program's copy slip in just before one of this program's
// writes lands, the copy is recorded and then served again, so the newest copy
// is what stays on the clipboard.
//
// When the program that owned the clipboard goes away, the newest copy is
// served in its place if it was read in full (also when its reading ends after
// the owner went) and carried no marker; otherwise the clipboard stays empty,
// so a secret, once its program clears it or exits, is gone.
class DataControlPasteboard final : public Pasteboard {
public:
    DataControlPasteboard(WaylandConnection& connection, Logger& logger);
    ~DataControlPasteboard() override;

    // False when the compositor offers no data-control protocol (or no seat):
    // then nothing is ever seen and writes go nowhere.
    bool capturing() const { return device_ != nullptr; }
    // Called once the compositor ends this program's data-control device
    // (`finished`): the connection is then best made anew.
    void onFinished(std::function<void()> finished) { finished_ = std::move(finished); }

    std::int64_t changeCount() override { return changeCount_; }
    Cancellable notifyChanges(std::function<void()> handler) override;
    std::vector<std::string> types() override { return snapshot_.types; }
    std::vector<std::string> filePaths() override { return snapshot_.filePaths; }
    bool hasFileURLs() override { return !snapshot_.filePaths.empty(); }
    std::optional<std::string> string() override { return snapshot_.text; }
    std::optional<Bytes> data(std::string_view type) override;

    void clearContents() override;
    void setData(Bytes bytes, std::string_view type) override;
    void setString(std::string text) override;
    void writeFilePaths(std::vector<std::string> paths) override;
    // Takes in what the compositor has sent, then waits at most
    // kFinishReadingLimit for a copy being read to arrive.
    static constexpr std::chrono::milliseconds kFinishReadingLimit{1500};
    void finishReading() override;

    // Lets go of every object on the connection (it is being closed); what was
    // read and written is kept. attach() binds anew on the connection made again.
    void detach();
    void attach();

    // Offers the clipboard's content as the primary selection too, for the
    // programs (terminals) that paste that one on Shift+Insert.
    void mirrorToPrimary();

private:
    using Contents = linux_desktop::clipboard::ClipboardContents;
    using Offer = linux_desktop::clipboard::ClipboardOffer;
    struct Fetch;
    struct Announced {
        linux_desktop::clipboard::OfferedTypes types;
        std::string own;  // this program's source marker, when the offer carries one
    };

    static void onDataOffer(void* data, DataControlDevice*, DataControlOffer* offer);
    static void onSelection(void* data, DataControlDevice*, DataControlOffer* offer);
    static void onDeviceFinished(void* data, DataControlDevice*);
    static void onPrimarySelection(void* data, DataControlDevice*, DataControlOffer* offer);
    static void onOffer(void* data, DataControlOffer* offer, const char* mimeType);

    void selectionChanged(DataControlOffer* offer);
    void startFetch(DataControlOffer* offer, linux_desktop::clipboard::OfferedTypes types, bool report);
    void fetchDone(Fetch* fetch, Contents contents);
    void dropOffer(DataControlOffer* offer);
    // `ownerGone`: the clipboard is empty because its owner went.
    void serveKept(bool ownerGone = false);
    static void onEmptyConfirmed(void* data, wl_callback* callback, std::uint32_t);
    void publish();
    void serve(std::shared_ptr<const Offer> offer, SelectionSource::Which which);
    void send(const Offer& offer, const std::string& mimeType, int fd);
    void retireWriter(std::uint64_t id);

    WaylandConnection& connection_;
    Logger& logger_;
    const DataControlProtocol* protocol_ = nullptr;
    DataControlDevice* device_ = nullptr;
    std::function<void()> finished_;
    QObject context_;
    std::int64_t changeCount_ = 0;
    ObserverList changeObservers_;
    // Offers announced by the compositor and the MIME types each was offered under.
    std::map<DataControlOffer*, Announced> offers_;
    bool initialSelectionSeen_ = false;
    Contents snapshot_;
    // What is served when the clipboard's owner goes: the newest copy, when fit.
    std::shared_ptr<const Offer> kept_;
    std::unique_ptr<Fetch> fetch_;
    std::unique_ptr<Fetch> spentFetch_;  // ended inside one of its own callbacks
    std::unique_ptr<SelectionSource> clipboardSource_;
    std::unique_ptr<SelectionSource> primarySource_;
    using Writers = std::list<std::pair<std::uint64_t, std::unique_ptr<PipeWriter>>>;
    Writers writers_;
    Writers spentWriters_;
    std::uint64_t lastWriterId_ = 0;
    Contents written_;  // what this program has put on the clipboard since its last clearContents
    // Each clipboard source of this program offers a type of this prefix and its
    // number; the latest one's type is ownMarker_.
    const std::string ownPrefix_;
    std::string ownMarker_;
    std::uint64_t sourceCount_ = 0;
    bool awaitingOwn_ = false;  // set, but not yet announced back
    bool clobbered_ = false;    // another copy came in between: ours lands on top of it
    bool reclaim_ = false;      // serve the latest outside copy again once it is read
    bool selectionEmpty_ = false;
    bool emptiedByDeparture_ = false;  // the empty clipboard is a change seen, not the starting point
};

}  // namespace quillbin::wayland
