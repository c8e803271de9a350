#include "platform/linux/copy_reader.h"

#include <QTimer>

#include "platform/linux/clipboard/formats.h"
#include "platform/linux/pipe_io.h"
#include "platform/log_messages.h"

namespace quillbin::linux_desktop {

namespace {

namespace clipboard = linux_desktop::clipboard;

// A form whose writer sends nothing for this long is left out, on every session.
constexpr auto kReadSilence = clipboard::kSilenceLimit;

std::string droppedForm(const std::string& type, ReadEnd end, std::size_t limit) {
    switch (end) {
        case ReadEnd::tooLarge:
            return type + " (over " + std::to_string(limit) + " bytes)";
        case ReadEnd::silent:
            return type + " (nothing sent for " + std::to_string(kReadSilence.count()) + " s)";
        case ReadEnd::failed:
        case ReadEnd::complete:
            break;
    }
    return type + " (the pipe failed)";
}

}  // namespace

CopyReader::CopyReader(const clipboard::OfferedTypes& offered, Logger& logger, Ask ask, Done done, Asked asked)
    : logger_(logger),
      ask_(std::move(ask)),
      done_(std::move(done)),
      asked_(std::move(asked)),
      plan_(clipboard::planRead(offered.kept())),
      contents_(plan_) {
    if (offered.leftOut() > 0) {
        logger_.log(LogLevel::Default, log_message::clipboardTypesSkipped(offered.offered(), offered.leftOut()));
    }
}

CopyReader::~CopyReader() = default;

const clipboard::FormRead& CopyReader::form(int index) const {
    return index < 0 ? *plan_.hint : plan_.forms[std::size_t(index)];
}

void CopyReader::start() {
    if (plan_.hint) {
        // The mark alone first: a secret's content is never asked for.
        read(-1, 0);
    } else if (!plan_.concealed) {
        readPlannedForms();
    }
    sent();
    if (pending_ == 0) {
        // Reported from the event loop, as a read form would be, not from
        // inside whatever told of the copy.
        QTimer::singleShot(0, &context_, [this] { finish(); });
    }
}

void CopyReader::readPlannedForms() {
    for (std::size_t index = 0; index < plan_.forms.size(); ++index) read(int(index), 0);
}

void CopyReader::read(int formIndex, std::size_t nameIndex) {
    const clipboard::FormRead& asked = form(formIndex);
    const std::string& name = asked.names[nameIndex];
    const auto pipe = makePipe();
    if (!pipe) {
        dropped_.push_back(droppedForm(name, ReadEnd::failed, 0));
        if (formIndex < 0) contents_.conceal();
        return;
    }
    // A copy that is gone by now gets no answer: the write end closes, the read
    // ends empty, and the form's next name is asked for or the form left out.
    ask_(name, pipe->write);
    ++pending_;
    readers_.push_back(std::make_unique<PipeReader>(pipe->read, asked.limit, kReadSilence,
                                                    [this, formIndex, nameIndex](ReadResult result) {
                                                        formRead(formIndex, nameIndex, std::move(result));
                                                    }));
}

void CopyReader::formRead(int formIndex, std::size_t nameIndex, ReadResult result) {
    --pending_;
    const clipboard::FormRead& asked = form(formIndex);
    const std::string& name = asked.names[nameIndex];
    const bool complete = result.end == ReadEnd::complete;
    if (!complete) dropped_.push_back(droppedForm(name, result.end, asked.limit));
    if (formIndex < 0) {
        // A mark that cannot be read is taken at its worst: a secret.
        if (!complete) {
            contents_.conceal();
        } else if (!contents_.takeHint(result.bytes)) {
            readPlannedForms();
            sent();
        }
    } else if (complete && !contents_.take(asked.form, name, std::move(result.bytes)) &&
               nameIndex + 1 < asked.names.size()) {
        // Nothing usable under this name (an empty answer, a list naming no
        // file): the form's next name. A form too large or silent is left out.
        read(formIndex, nameIndex + 1);
        sent();
    }
    if (pending_ == 0) finish();
}

void CopyReader::sent() {
    if (asked_) asked_();
}

void CopyReader::finish() {
    if (!dropped_.empty()) logger_.log(LogLevel::Default, log_message::clipboardFormsDropped(dropped_));
    dropped_.clear();
    if (auto done = std::exchange(done_, nullptr)) done(contents_.finish());
}

}  // namespace quillbin::linux_desktop
