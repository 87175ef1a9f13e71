/*
 * Keeps a process-wide map from a record's local id to the upload that holds it. take fills an
 * entry and hands out the ticket, whenLanded queues callbacks on that entry, and the ticket's
 * destructor removes it and posts the callbacks with the id that landed stored, if any.
 */
#include "recording/heartbeat/zv_record_upload_flight.h"

#include <map>
#include <vector>

#include "platform/runtime/run_loop.h"

namespace {

struct UploadFlightEntry {
    std::weak_ptr<ZVRecordUploadFlight::Ticket> ticket;
    const ZVRecordUploadFlight::Ticket* owner = nullptr;
    std::vector<ZVRecordUploadFlight::Landing> waiting;
};

std::map<double, UploadFlightEntry>& uploadFlights() {
    // Never destroyed: a ticket held by another static may go at exit.
    static auto* flights = new std::map<double, UploadFlightEntry>;
    return *flights;
}

void uploadFlightPost(std::vector<ZVRecordUploadFlight::Landing> waiting, std::optional<double> runnerId) {
    if (waiting.empty()) return;
    // Posted: the owner finishes its own handling before anyone goes on.
    platform::RunLoop::main().post([waiting = std::move(waiting), runnerId] {
        for (const auto& then : waiting)
            if (then) then(runnerId);
    });
}

}  // namespace

ZVRecordUploadFlight::Ticket::~Ticket() {
    auto& flights = uploadFlights();
    auto it = flights.find(localId_);
    // After resetForTesting a new ticket may hold the same id; comparing the owner keeps an old
    // ticket from erasing that entry.
    if (it == flights.end() || it->second.owner != this) return;
    auto waiting = std::move(it->second.waiting);
    flights.erase(it);
    uploadFlightPost(std::move(waiting), runnerId_);
}

std::shared_ptr<ZVRecordUploadFlight::Ticket> ZVRecordUploadFlight::take(double localRunnerId) {
    auto& entry = uploadFlights()[localRunnerId];
    if (!entry.ticket.expired()) return nullptr;
    std::shared_ptr<Ticket> ticket(new Ticket(localRunnerId));
    // Held weakly, so the map does not keep the ticket alive and its destructor runs when the last
    // holder lets go.
    entry.ticket = ticket;
    entry.owner = ticket.get();
    return ticket;
}

bool ZVRecordUploadFlight::isInFlight(double localRunnerId) {
    auto& flights = uploadFlights();
    auto it = flights.find(localRunnerId);
    return it != flights.end() && !it->second.ticket.expired();
}

void ZVRecordUploadFlight::whenLanded(double localRunnerId, Landing then) {
    if (!isInFlight(localRunnerId)) {
        // The empty id here means only that nothing was in flight, not that an earlier upload
        // failed.
        uploadFlightPost({std::move(then)}, std::nullopt);
        return;
    }
    uploadFlights()[localRunnerId].waiting.push_back(std::move(then));
}

void ZVRecordUploadFlight::resetForTesting() { uploadFlights().clear(); }
