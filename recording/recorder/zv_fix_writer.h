#pragma once
// The recorder's per-fix rows: the record row as it stands after the fix and
// the fix's point row, written in one transaction. While the database is
// still busy with an earlier fix, later fixes join the transaction already
// queued (their point rows in order, the record row at its newest), so the
// stored track stays at most a few fixes behind however long the ride.
//
// A transaction that fails (a full disk, a read-only file) is rolled back
// and its rows are kept, in order, in front of the ones that came since;
// they go out again with the next write or retry(); while they are kept, the
// record's loss mark (zv_track_loss_mark.h) is up. Each failure is logged
// at ERROR, and NTF_MGR_RUN_STORAGE_FAILED is posted (once until the writes
// succeed again, then NTF_MGR_RUN_STORAGE_RECOVERED), so the recording
// screen can tell the user.
//
// The jobs on the database's worker hold only the writer's row state, never
// the writer or the database: the last reference to either is always let go
// on the main thread, never by the worker that runs the jobs. Main thread.
#include <cstddef>
#include <memory>

class MSMTSDB;
class ZVRunModel;
class ZvRunPoint;

// Posted on main, user info {"unwritten": rows kept in memory}.
inline constexpr const char* NTF_MGR_RUN_STORAGE_FAILED = "NTF_MGR_RUN_STORAGE_FAILED";
inline constexpr const char* NTF_MGR_RUN_STORAGE_RECOVERED = "NTF_MGR_RUN_STORAGE_RECOVERED";

class ZVFixWriter {
public:
    explicit ZVFixWriter(std::shared_ptr<MSMTSDB> db);
    ~ZVFixWriter();
    ZVFixWriter(const ZVFixWriter&) = delete;
    ZVFixWriter& operator=(const ZVFixWriter&) = delete;

    // Queues the record row (the newest replaces an older one not yet
    // written) and the point's row. The new row id reaches `point` on main.
    void write(const ZVRunModel& record, const std::shared_ptr<ZvRunPoint>& point);
    // Queues the kept rows again (nothing when there are none or a write is
    // already queued).
    void retry();
    // Point rows handed in and not yet stored (queued, being written, or
    // kept after a failed write).
    std::size_t unwrittenPoints() const;
    // Point rows kept after a failed write, as a job queued after the last
    // retry sees them (database queue); on main, unwrittenPoints().
    std::size_t keptPoints() const;
    // True from a failed write until one succeeds.
    bool failing() const;

private:
    struct State;
    void queue();

    std::shared_ptr<MSMTSDB> db_;
    std::shared_ptr<State> state_;
};
