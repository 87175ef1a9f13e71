#pragma once
// One upload of a record in flight at a time, app-wide. The heartbeat and
// the record screen both take a ticket for a record (by its local id)
// before they send its report, and keep it until the answer has been
// handled (the row rewritten): two uploads of one record at once would
// leave the server with two copies of it. A ticket is given back when it is
// dropped, so an upload whose owner goes away never blocks the record.
// Whoever finds the record taken waits for it to land and learns whether it
// reached the server. Main thread.
#include <functional>
#include <memory>
#include <optional>

class ZVRecordUploadFlight {
public:
    class Ticket {
    public:
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        double localRunnerId() const { return localId_; }
        // The server took the record under this id; told to those waiting.
        void landed(double runnerId) { runnerId_ = runnerId; }

    private:
        friend class ZVRecordUploadFlight;
        explicit Ticket(double localId) : localId_(localId) {}
        double localId_;
        std::optional<double> runnerId_;
    };
    // The server id the landed upload got; empty when it did not get through.
    using Landing = std::function<void(std::optional<double> runnerId)>;

    // The ticket for an upload of the record, or null while another upload
    // of it is in flight.
    static std::shared_ptr<Ticket> take(double localRunnerId);
    static bool isInFlight(double localRunnerId);
    // `then` runs on the main loop once the upload in flight has ended (at
    // once, posted, when none is).
    static void whenLanded(double localRunnerId, Landing then);
    // Forgets every ticket and waiter (between tests).
    static void resetForTesting();
};
